// The presieve on AVX2: every pattern of presieve_patterns.hpp ANDed in one pass, 32 bytes at a
// time, so that the segment is written once and never read back.
// A stretch at a time: the seventeen patterns' pointers are taken at the stretch's first byte,
// and their loads run straight through it (the bytes stored after each period cover it). The
// first and the last vector of the segment are stored unaligned, over bytes that the aligned
// stores between them write with the same values. A range shorter than short_range is
// presieved as the portable builds do it.
#include "numbers/presieve/builds.hpp"

#if PRIMELIST_BUILDS_x86_64_v3

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "numbers/presieve/passes.hpp"
#include "numbers/presieve_patterns.hpp"

namespace primelist::sieve {
namespace {

constexpr std::uint32_t vector_bytes = 32;
static_assert(pattern_stretch % vector_bytes == 0, "a stretch is whole vectors");
static_assert(short_range >= vector_bytes, "a longer range holds its first and last vectors");

[[PRIMELIST_TARGET_x86_64_v3, gnu::always_inline]] inline __m256i load_at(
    const std::uint8_t* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// The AND of every pattern's 32 bytes from in[j] + i.
template <std::size_t... J>
[[PRIMELIST_TARGET_x86_64_v3, gnu::always_inline]] inline __m256i and_at(
    const pattern_pointers& in, std::size_t i, std::index_sequence<J...> /*after the first*/) {
  __m256i bits = load_at(in[0] + i);
  ((bits = _mm256_and_si256(bits, load_at(in[J + 1] + i))), ...);
  return bits;
}

constexpr auto after_first = std::make_index_sequence<pattern_count - 1>();

// The AND of every pattern's 32 bytes from the wheel's byte `first` on.
[[PRIMELIST_TARGET_x86_64_v3, gnu::always_inline]] inline __m256i and_from(
    const pattern_bytes& table, std::uint32_t first) {
  return and_at(all_patterns_from(table, first), 0, after_first);
}

}  // namespace

[[PRIMELIST_TARGET_x86_64_v3]] void presieve_x86_64_v3(std::uint32_t first, std::uint32_t length,
                                                       std::uint8_t* segment) {
  const pattern_bytes& table = pattern_table();
  if (length < short_range) {
    presieve_short(table, first, length, segment);
    return;
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(segment), and_from(table, first));
  // The aligned vectors from the segment's first 32-byte boundary past its first byte, up to
  // the last vector's start, which the last store covers.
  const auto misaligned =
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(segment) % vector_bytes);
  const std::uint32_t last = length - vector_bytes;
  for (std::uint32_t done = vector_bytes - misaligned; done < last;) {
    const std::uint32_t n = std::min(pattern_stretch, last - done);
    const pattern_pointers in = all_patterns_from(table, first + done);
    std::uint8_t* const out = segment + done;
    for (std::uint32_t i = 0; i < n; i += vector_bytes) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), and_at(in, i, after_first));
    }
    done += n;
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(segment + last), and_from(table, first + last));
}

}  // namespace primelist::sieve

#endif
