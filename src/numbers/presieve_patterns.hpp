#pragma once

// The presieve's patterns (internal to the presieve and its builds). The multiples of the
// smallest primes repeat with a period of their product in bytes (30 * p numbers are p bytes), so
// a segment starts as copies of precomputed patterns ANDed together, rather than with those
// primes crossed off one by one. The primes go in groups whose periods stay alike, a few
// thousand bytes. The builds AND the patterns over a segment in stretches of pattern_stretch
// bytes, every pattern read on from where the stretch's first byte falls in its period: each is
// stored with its own first pattern_stretch bytes again after its period, so that no pattern
// ever starts over inside a stretch, however short its period and wherever the stretch starts,
// and every stretch runs the same straight loop.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace primelist::sieve {

// The presieved primes in their groups, a pattern each, 0 where a group has fewer than four.
constexpr std::size_t pattern_count = 17;
constexpr std::array<std::array<std::uint32_t, 4>, pattern_count> pattern_primes = {{
    {7, 11, 13, 17},  // 17017 bytes
    {19, 163},        // then pairs of a small prime and a large one, 3,097 to 7,171 bytes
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

// The longest stretch a build ANDs the patterns over without looking for where they stand (a
// whole number of 64-byte vectors), and so the bytes stored after each period.
constexpr std::uint32_t pattern_stretch = 1024;

// Where a pattern lies in pattern_table, in bytes: its period and then pattern_stretch more.
struct pattern_layout {
  std::uint32_t period;  // the product of its primes
  std::uint32_t start;   // its byte 0 in pattern_table
};

constexpr std::array<pattern_layout, pattern_count> pattern_layouts = [] {
  std::array<pattern_layout, pattern_count> layouts{};
  std::uint32_t start = 0;
  for (std::size_t j = 0; j < pattern_count; ++j) {
    std::uint32_t period = 1;
    for (const std::uint32_t p : pattern_primes[j]) {
      period *= p == 0 ? 1 : p;
    }
    layouts[j] = {period, start};
    start += period + pattern_stretch;
  }
  return layouts;
}();

constexpr std::size_t pattern_table_bytes =
    std::size_t{pattern_layouts.back().start} + pattern_layouts.back().period + pattern_stretch;

using pattern_bytes = std::array<std::uint8_t, pattern_table_bytes>;

// Builds the patterns: byte b of pattern j (pattern_layouts[j].start + b) has the bits of the
// numbers 30 * b + wheel[k] that none of its primes divides, for b below period + pattern_stretch.
pattern_bytes build_pattern_table() noexcept;

// The patterns, built the first time a segment is presieved rather than when the program starts:
// a dialogue of small queries, which the formatter answers from a table, never needs them.
const pattern_bytes& pattern_table() noexcept;

// Pattern j of `table` (pattern_table()'s) from the wheel's byte `first` on, valid for
// pattern_stretch bytes: by a constant period, which compilers make a multiplication rather
// than a division.
template <std::size_t j>
[[gnu::always_inline]] inline const std::uint8_t* pattern_from(const pattern_bytes& table,
                                                               std::uint32_t first) {
  constexpr pattern_layout layout = pattern_layouts[j];
  return table.data() + layout.start + first % layout.period;
}

// Every pattern of `table` from the wheel's byte `first` on, in their order, each valid for
// pattern_stretch bytes.
using pattern_pointers = std::array<const std::uint8_t*, pattern_count>;
template <std::size_t... j>
[[gnu::always_inline]] inline pattern_pointers patterns_from(const pattern_bytes& table,
                                                             std::uint32_t first,
                                                             std::index_sequence<j...> /*all*/) {
  return {pattern_from<j>(table, first)...};
}
[[gnu::always_inline]] inline pattern_pointers all_patterns_from(const pattern_bytes& table,
                                                                 std::uint32_t first) {
  return patterns_from(table, first, std::make_index_sequence<pattern_count>());
}

}  // namespace primelist::sieve
