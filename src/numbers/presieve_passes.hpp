#pragma once

// The presieve's patterns and its passes over a segment (internal to the presieve): each level's
// build, in a file of its own, instantiates the passes under its own target attribute, where the
// compiler makes the ANDs as wide as that level's vectors. presieve.cpp builds the patterns
// when the program starts and chooses among the builds.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "cpu/cpu_builds.hpp"

namespace primelist::sieve {

// The presieved primes, in groups whose product (a pattern's period, in bytes) stays small.
inline constexpr std::array<std::array<std::uint32_t, 4>, 17> presieve_groups = {{
    {7, 11, 13, 17},  // 17017 bytes: the first pattern is copied, the others ANDed over it
    {19, 163},
    {23, 157},
    {29, 151},
    {31, 149},
    {37, 139},
    {41, 137},
    {43, 131},
    {47, 127},
    {53, 113},
    {59, 109},
    {61, 107},
    {67, 103},
    {71, 101},
    {73, 97},
    {79, 89},
    {83},
}};

// A group's pattern's period in bytes: the product of its primes.
constexpr std::size_t pattern_period(const std::array<std::uint32_t, 4>& group) {
  std::size_t product = 1;
  for (const std::uint32_t p : group) {
    product *= p == 0 ? 1 : p;
  }
  return product;
}

// The bytes of all the patterns.
constexpr std::size_t pattern_bytes = [] {
  std::size_t total = 0;
  for (const auto& group : presieve_groups) {
    total += pattern_period(group);
  }
  return total;
}();

// The patterns, one after the other: byte b of a group's pattern has the bits of the numbers
// 30 * b + wheel[k] that none of its primes divides.
struct pattern_table {
  std::array<std::uint8_t, pattern_bytes> bytes;
  std::array<std::span<const std::uint8_t>, presieve_groups.size()> patterns;
};
// Built when the program starts (presieve.cpp).
extern const pattern_table presieve_patterns;

// Copies `pattern`, which repeats from byte 0 of the wheel, to the bytes from `first` on.
inline void copy_pattern(std::span<const std::uint8_t> pattern, std::uint32_t first,
                         std::uint8_t* segment, std::uint32_t length) {
  std::size_t offset = first % pattern.size();
  for (std::uint32_t done = 0; done < length;) {
    const std::size_t n = std::min<std::size_t>(pattern.size() - offset, length - done);
    std::memcpy(segment + done, pattern.data() + offset, n);
    done += static_cast<std::uint32_t>(n);
    offset = 0;
  }
}

// ANDs the K patterns from group `from` on into the bytes from `first` on, in one pass over
// them (the segment is read and written once for K patterns, not K times): in stretches where
// none of the patterns wraps around.
template <std::size_t K>
[[gnu::always_inline]] inline void and_patterns(std::size_t from, std::uint32_t first,
                                                std::uint8_t* segment, std::uint32_t length) {
  std::array<const std::uint8_t*, K> in{};
  std::array<std::size_t, K> left{};  // bytes to each pattern's end
  for (std::size_t j = 0; j < K; ++j) {
    const auto pattern = presieve_patterns.patterns[from + j];
    const std::size_t offset = first % pattern.size();
    in[j] = pattern.data() + offset;
    left[j] = pattern.size() - offset;
  }
  for (std::uint32_t done = 0; done < length;) {
    std::size_t n = length - done;
    for (std::size_t j = 0; j < K; ++j) {
      n = std::min(n, left[j]);
    }
    // Distinct memory: told so, the compiler ANDs 16 or 32 bytes at a time without checking.
    std::uint8_t* __restrict const out = segment + done;
    const auto and_at = [&in](std::size_t i) {
      std::uint8_t bits = 0xFF;
      for (std::size_t j = 0; j < K; ++j) {
        bits &= in[j][i];
      }
      return bits;
    };
    for (std::size_t i = 0; i < n; ++i) {
      out[i] &= and_at(i);
    }
    done += static_cast<std::uint32_t>(n);
    for (std::size_t j = 0; j < K; ++j) {
      in[j] += n;
      left[j] -= n;
      if (left[j] == 0) {
        in[j] = presieve_patterns.patterns[from + j].data();
        left[j] = presieve_patterns.patterns[from + j].size();
      }
    }
  }
}

// The presieve of the bytes [first, first + length) of the wheel at `segment`, without the fix
// of byte 0: the first pattern copied, the 16 others ANDed over it in four passes of four.
[[gnu::always_inline]] inline void presieve_in_passes(std::uint32_t first, std::uint32_t length,
                                                      std::uint8_t* segment) {
  copy_pattern(presieve_patterns.patterns[0], first, segment, length);
  static_assert(presieve_groups.size() == 17,
                "the passes below take the 16 patterns after the first");
  and_patterns<4>(1, first, segment, length);
  and_patterns<4>(5, first, segment, length);
  and_patterns<4>(9, first, segment, length);
  and_patterns<4>(13, first, segment, length);
}

// Each level's build (a presiever), the ANDs 16 bytes at a time on the baseline (SSE2 on
// x86-64), 32 on x86-64-v3 (presieve_x86_64_v3.cpp).
void presieve_baseline(std::uint32_t first, std::uint32_t length, std::uint8_t* segment);
#if PRIMELIST_BUILDS_X86_64_V3
[[PRIMELIST_TARGET_X86_64_V3]] void presieve_x86_64_v3(std::uint32_t first, std::uint32_t length,
                                                       std::uint8_t* segment);
#endif

}  // namespace primelist::sieve
