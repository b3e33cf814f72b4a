#pragma once

// The formatter's digit arithmetic (internal to the formatter). Each division of a small number
// by 10 or 100 is a multiplication and a shift, x / d = (x * m) >> s with m = ceil(2^s / d),
// which is exact while x stays below a bound. Each constant is written here once, as that
// formula, and the compiler proves it exact over the whole range its users give it. Every
// level's build takes its constants from here.

#include <cstdint>

#include "app/lines/tables.hpp"

namespace primelist::lines {

// x / divisor as (x * multiplier) >> shift, for every x below `below`.
struct division_by_multiplication {
  std::uint32_t divisor;
  std::uint32_t below;
  unsigned shift;
  std::uint32_t multiplier;  // ceil(2^shift / divisor)
};

constexpr division_by_multiplication division(std::uint32_t divisor, std::uint32_t below,
                                              unsigned shift) {
  const std::uint64_t power = std::uint64_t{1} << shift;
  return {divisor, below, shift, static_cast<std::uint32_t>((power + divisor - 1) / divisor)};
}

// Whether the multiplication gives x / divisor for every x in its range, and its products fit
// in lanes of `lane_bits` (so that lanes side by side in one register do not carry into each
// other).
constexpr bool exact(const division_by_multiplication& d, unsigned lane_bits) {
  const std::uint64_t lane_end = std::uint64_t{1} << lane_bits;
  for (std::uint64_t x = 0; x < d.below; ++x) {
    const std::uint64_t product = x * d.multiplier;
    if (product >= lane_end || product >> d.shift != x / d.divisor) {
      return false;
    }
  }
  return true;
}

// In 16-bit vector lanes, from the high half of a product (a shift of 16) and a shift after it:
// the first two of a tail's four digits, t / 100 for t below tail_scale (5243), ...
inline constexpr division_by_multiplication hundreds_of_tail = division(100, tail_scale, 19);
static_assert(exact(hundreds_of_tail, 32) && hundreds_of_tail.multiplier < 1U << 16);
// ... and the first of two digits, x / 10 for x below 100 (6554).
inline constexpr division_by_multiplication tens_of_pair = division(10, 100, 16);
static_assert(exact(tens_of_pair, 32) && tens_of_pair.multiplier < 1U << 16);
// The shift that follows the high half of a 16-bit product.
constexpr unsigned after_high_half(const division_by_multiplication& d) { return d.shift - 16; }

// A 16-bit lane's two digits, x below 100: (x << 8) - (x / 10) * tens_down puts x / 10 in the
// lane's low byte and x % 10 in its high byte, since each ten moved down takes 10 * 256 from
// the high byte and adds one to the low byte (2559).
inline constexpr std::uint16_t tens_down = 10 * 256 - 1;
static_assert([] {
  for (std::uint32_t x = 0; x < 100; ++x) {
    if ((x << 8) - x / 10 * tens_down != (x / 10 | x % 10 << 8)) {
      return false;
    }
  }
  return true;
}());

// In a 64-bit register's lanes (eight_digits): x / 100 for x below 10^4 in 32-bit lanes (10486),
// and x / 10 for x below 100 in 16-bit lanes (103).
inline constexpr division_by_multiplication hundreds_of_half = division(100, 10000, 20);
static_assert(exact(hundreds_of_half, 32));
inline constexpr division_by_multiplication tens_of_quarter = division(10, 100, 10);
static_assert(exact(tens_of_quarter, 16));

}  // namespace primelist::lines
