// The presieve on AVX-512: every pattern of presieve_patterns.hpp ANDed in one pass, 64 bytes at
// a time, three vectors an instruction (VPTERNLOG), so that the segment is written once and never
// read. A stretch at a time: the seventeen patterns' pointers are taken at the stretch's first
// byte, and their loads run straight through it (the bytes stored after each period cover it).
// The stores are aligned, after a first masked one up to the segment's next 64-byte boundary; a
// last masked one ends the segment wherever it ends.
#include "numbers/presieve/builds.hpp"

#if PRIMELIST_BUILDS_x86_64_v4

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "numbers/presieve_patterns.hpp"

namespace primelist::sieve {
namespace {

constexpr std::uint32_t vector_bytes = 64;
static_assert(pattern_stretch % vector_bytes == 0, "a stretch is whole vectors");
static_assert(pattern_count % 2 == 1, "one load and then the rest two at a time");

// The AND of every pattern's 64 bytes from in[j] + i.
template <std::size_t... P>
[[PRIMELIST_TARGET_x86_64_v4, gnu::always_inline]] inline __m512i and_at(
    const pattern_pointers& in, std::size_t i, std::index_sequence<P...> /*pairs*/) {
  constexpr int all_three = 0x80;  // the truth table of a & b & c
  __m512i bits = _mm512_loadu_si512(in[0] + i);
  ((bits = _mm512_ternarylogic_epi64(bits, _mm512_loadu_si512(in[2 * P + 1] + i),
                                     _mm512_loadu_si512(in[2 * P + 2] + i), all_three)),
   ...);
  return bits;
}

constexpr auto pattern_pairs = std::make_index_sequence<pattern_count / 2>();

}  // namespace

[[PRIMELIST_TARGET_x86_64_v4]] void presieve_x86_64_v4(std::uint32_t first, std::uint32_t length,
                                                       std::uint8_t* segment) {
  const pattern_bytes& table = pattern_table();
  const auto misaligned =
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(segment) % vector_bytes);
  // The first stretch ends at the first 64-byte boundary; the others are whole stretches, but
  // for the last.
  std::uint32_t n = std::min(length, misaligned != 0 ? vector_bytes - misaligned : pattern_stretch);
  for (std::uint32_t done = 0; done < length;
       done += n, n = std::min(pattern_stretch, length - done)) {
    const pattern_pointers in = all_patterns_from(table, first + done);
    std::uint8_t* const out = segment + done;
    std::uint32_t i = 0;
    for (; i + vector_bytes <= n; i += vector_bytes) {
      _mm512_store_si512(out + i, and_at(in, i, pattern_pairs));
    }
    if (i < n) {
      _mm512_mask_storeu_epi8(out + i, _bzhi_u64(~0ULL, n - i), and_at(in, i, pattern_pairs));
    }
  }
}

}  // namespace primelist::sieve

#endif
