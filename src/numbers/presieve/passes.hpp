#pragma once

// The presieve's portable pass (internal to the presieve), which the baseline's build compiles,
// left to the compiler's vectoriser. In each stretch one pass ANDs all seventeen patterns, and
// each byte is written once: 17 loads and a store every 16 bytes, where a copy and four passes of
// four took 21 loads and 5 stores. Where a stretch falls in each pattern is taken by its constant
// period: a multiplication, not a division, since small queries presieve only a few bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "numbers/presieve_patterns.hpp"

namespace primelist::sieve {

// A range shorter than this (a small query's, a word or two) is presieved in one pass over all
// the patterns, eight bytes at a time: the passes' vector loops would run as byte loops there.
constexpr std::uint32_t short_range = 64;
static_assert(short_range <= pattern_stretch, "a short range is within one stretch");

[[gnu::always_inline]] inline void presieve_short(const pattern_bytes& table, std::uint32_t first,
                                                  std::uint32_t length, std::uint8_t* segment) {
  const pattern_pointers in = all_patterns_from(table, first);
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

// ANDs all the patterns into the `n` bytes at `out`, the wheel's bytes from `first` on, in one
// pass: each byte written once, and never read.
[[gnu::always_inline]] inline void and_all_patterns(const pattern_bytes& table, std::uint32_t first,
                                                    std::uint8_t* __restrict out, std::uint32_t n) {
  const pattern_pointers in = all_patterns_from(table, first);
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
    presieve_short(table, first, length, segment);
    return;
  }
  for (std::uint32_t done = 0; done < length; done += pattern_stretch) {
    and_all_patterns(table, first + done, segment + done, std::min(pattern_stretch, length - done));
  }
}

}  // namespace primelist::sieve
