// Presieve: a segment starts as the patterns of presieve_patterns.hpp ANDed together, instead
// of the primes from 7 to 163 crossed off one by one. This file holds the portable builds and
// the choice among all of them: in each stretch, the first pattern copied, then four passes
// that each AND four patterns over it, left to the compiler's vectoriser, which ANDs 16 bytes at
// a time in SSE2 and 32 in AVX2. Where the processor has AVX-512, one pass ANDs all the patterns
// (presieve_avx512.cpp). Where a stretch falls in each pattern is taken by its constant period, a
// multiplication rather than a division, since small queries presieve only a few bytes.
#include "numbers/presieve.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>

#include "cpu/cpu_builds.hpp"
#include "numbers/presieve_avx512.hpp"
#include "numbers/presieve_patterns.hpp"
#include "numbers/wheel.hpp"

namespace primelist::sieve {
namespace {

constexpr std::uint32_t largest_presieved = [] {
  std::uint32_t largest = 0;
  for (const auto& group : pattern_primes) {
    for (const std::uint32_t p : group) {
      largest = std::max(largest, p);
    }
  }
  return largest;
}();
static_assert(largest_presieved + 4 == first_sieving_prime, "167 is the next prime after 163");

// The bits of the presieved primes themselves in the wheel's first bytes, which the patterns
// clear, less that of 1, which is not prime.
constexpr std::array<std::uint8_t, largest_presieved / 30 + 1> first_bytes_fix = [] {
  std::array<std::uint8_t, largest_presieved / 30 + 1> bits{};
  for (const auto& group : pattern_primes) {
    for (const std::uint32_t p : group) {
      if (p != 0) {
        bits[p / 30] = static_cast<std::uint8_t>(bits[p / 30] | residue_bit(p % 30));
      }
    }
  }
  return bits;
}();

// ANDs the patterns J... into the `n` bytes at `out`, the wheel's bytes from `first` on, in one
// pass over them (read and written once for all of them, not once each).
template <std::size_t... J>
[[gnu::always_inline]] inline void and_patterns(std::uint32_t first, std::uint8_t* __restrict out,
                                                std::uint32_t n) {
  // Distinct memory: told so (__restrict), the compiler ANDs 16 or 32 bytes at a time without
  // checking.
  const std::array<const std::uint8_t*, sizeof...(J)> in = {pattern_from<J>(first)...};
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t bits = out[i];
    for (const std::uint8_t* const pattern : in) {
      bits &= pattern[i];
    }
    out[i] = bits;
  }
}

// A range shorter than this (a small query's, a word or two) is presieved in one pass over all
// the patterns, eight bytes at a time: the passes' vector loops would run as byte loops there.
constexpr std::uint32_t short_range = 64;
static_assert(short_range <= pattern_stretch, "a short range is within one stretch");

template <std::size_t... J>
[[gnu::always_inline]] inline void presieve_short(std::uint32_t first, std::uint32_t length,
                                                  std::uint8_t* segment,
                                                  std::index_sequence<J...> /*all*/) {
  const std::array<const std::uint8_t*, pattern_count> in = {pattern_from<J>(first)...};
  for (std::uint32_t done = 0; done < length; done += 8) {
    std::uint64_t bits = ~std::uint64_t{0};
    for (const std::uint8_t* const pattern : in) {
      std::uint64_t word = 0;
      std::memcpy(&word, pattern + done, sizeof word);
      bits &= word;
    }
    if (length - done >= sizeof bits) {
      std::memcpy(segment + done, &bits, sizeof bits);
    } else {
      std::memcpy(segment + done, &bits, length - done);
    }
  }
}

// The portable presieve, built for the baseline and for x86-64-v3 with the compiler's own
// choice of instructions: a stretch at a time, which stays in the L1 cache from the copy of
// the first pattern through the passes that AND the others.
[[gnu::always_inline]] inline void presieve_inline(std::uint32_t first, std::uint32_t length,
                                                   std::uint8_t* segment) {
  if (length < short_range) {
    presieve_short(first, length, segment, std::make_index_sequence<pattern_count>());
    return;
  }
  static_assert(pattern_count == 17, "the passes below take the 16 patterns after the first");
  for (std::uint32_t done = 0; done < length; done += pattern_stretch) {
    const std::uint32_t at = first + done;
    const std::uint32_t n = std::min(pattern_stretch, length - done);
    std::uint8_t* const out = segment + done;
    std::memcpy(out, pattern_from<0>(at), n);
    and_patterns<1, 2, 3, 4>(at, out, n);
    and_patterns<5, 6, 7, 8>(at, out, n);
    and_patterns<9, 10, 11, 12>(at, out, n);
    and_patterns<13, 14, 15, 16>(at, out, n);
  }
}

void presieve_baseline(std::uint32_t first, std::uint32_t length, std::uint8_t* segment) {
  presieve_inline(first, length, segment);
}

#if PRIMELIST_BUILDS_X86_64_V3
[[PRIMELIST_TARGET_X86_64_V3]] void presieve_x86_64_v3(std::uint32_t first, std::uint32_t length,
                                                       std::uint8_t* segment) {
  presieve_inline(first, length, segment);
}
#endif

constexpr cpu_build<presiever> builds[] = {
    {cpu_level::baseline, presieve_baseline},       // 16 bytes at a time, five passes
    PRIMELIST_BUILD(x86_64_v3, presieve_x86_64_v3)  // 32 bytes at a time, five passes
    PRIMELIST_BUILD(x86_64_v4, presieve_x86_64_v4)  // 64 bytes at a time, one pass
};

// Chosen once, when the program starts, for the processor it runs on.
const presiever chosen_presieve = build_for(builds, chosen_cpu_level());

}  // namespace

std::span<const cpu_build<presiever>> presieve_builds() { return builds; }

void presieve(std::uint32_t first, std::uint32_t length, std::uint8_t* segment) {
  chosen_presieve(first, length, segment);
  if (first == 0 && length > 0) {
    // The patterns cleared the presieved primes themselves, and 1 is not prime.
    for (std::size_t b = 0; b < first_bytes_fix.size() && b < length; ++b) {
      segment[b] |= first_bytes_fix[b];
    }
    segment[0] &= static_cast<std::uint8_t>(~residue_bit(1));
  }
}

}  // namespace primelist::sieve
