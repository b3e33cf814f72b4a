#pragma once

// The presieve's portable passes (internal to the presieve), which the baseline's build and
// x86-64-v3's compile with their own instructions, left to the compiler's vectoriser. In each
// stretch either the first pattern is copied and then four passes each AND four patterns over
// it, or one pass ANDs all seventeen, each byte written once (the baseline's: 17 loads and a
// store every 16 bytes, where the five passes take 21 loads and 5 stores). Where a stretch falls
// in each pattern is taken by its constant period: a multiplication, not a division, since small
// queries presieve only a few bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "numbers/presieve_patterns.hpp"

namespace primelist::sieve {

// ANDs the patterns J... into the `n` bytes at `out`, the wheel's bytes from `first` on, in one
// pass over them (read and written once for all of them, not once each).
template <std::size_t... J>
[[gnu::always_inline]] inline void and_patterns(const pattern_bytes& table, std::uint32_t first,
                                                std::uint8_t* __restrict out, std::uint32_t n) {
  // Distinct memory: told so (__restrict), the compiler ANDs 16 or 32 bytes at a time without
  // checking.
  const std::array<const std::uint8_t*, sizeof...(J)> in = {pattern_from<J>(table, first)...};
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
[[gnu::always_inline]] inline void presieve_short(const pattern_bytes& table, std::uint32_t first,
                                                  std::uint32_t length, std::uint8_t* segment,
                                                  std::index_sequence<J...> /*all*/) {
  const std::array<const std::uint8_t*, pattern_count> in = {pattern_from<J>(table, first)...};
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

// The portable presieve, built with the compiler's own choice of instructions for each level
// that uses it (16 bytes at a time in SSE2, 32 in AVX2): a stretch at a time, which stays in the
// L1 cache from the copy of the first pattern through the passes that AND the others.
[[gnu::always_inline]] inline void presieve_in_passes(std::uint32_t first, std::uint32_t length,
                                                      std::uint8_t* segment) {
  const pattern_bytes& table = pattern_table();
  if (length < short_range) {
    presieve_short(table, first, length, segment, std::make_index_sequence<pattern_count>());
    return;
  }
  static_assert(pattern_count == 17, "the passes below take the 16 patterns after the first");
  for (std::uint32_t done = 0; done < length; done += pattern_stretch) {
    const std::uint32_t at = first + done;
    const std::uint32_t n = std::min(pattern_stretch, length - done);
    std::uint8_t* const out = segment + done;
    std::memcpy(out, pattern_from<0>(table, at), n);
    and_patterns<1, 2, 3, 4>(table, at, out, n);
    and_patterns<5, 6, 7, 8>(table, at, out, n);
    and_patterns<9, 10, 11, 12>(table, at, out, n);
    and_patterns<13, 14, 15, 16>(table, at, out, n);
  }
}

// ANDs all the patterns into the `n` bytes at `out`, the wheel's bytes from `first` on, in one
// pass: each byte written once, and never read.
template <std::size_t... J>
[[gnu::always_inline]] inline void and_all_patterns(const pattern_bytes& table, std::uint32_t first,
                                                    std::uint8_t* __restrict out, std::uint32_t n,
                                                    std::index_sequence<J...> /*all*/) {
  const std::array<const std::uint8_t*, pattern_count> in = {pattern_from<J>(table, first)...};
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t bits = in.front()[i];
    for (std::size_t j = 1; j < pattern_count; ++j) {
      bits &= in[j][i];
    }
    out[i] = bits;
  }
}

// The portable presieve in one pass over all the patterns, a stretch at a time.
[[gnu::always_inline]] inline void presieve_in_one_pass(std::uint32_t first, std::uint32_t length,
                                                        std::uint8_t* segment) {
  const pattern_bytes& table = pattern_table();
  if (length < short_range) {
    presieve_short(table, first, length, segment, std::make_index_sequence<pattern_count>());
    return;
  }
  for (std::uint32_t done = 0; done < length; done += pattern_stretch) {
    and_all_patterns(table, first + done, segment + done, std::min(pattern_stretch, length - done),
                     std::make_index_sequence<pattern_count>());
  }
}

}  // namespace primelist::sieve
