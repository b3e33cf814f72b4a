#pragma once

// The decimal digit count of a number's magnitude, which decides where a query's listing stops.

#include <cstdint>

namespace primelist {

// Number of decimal digits of |value|: 0 for 0, 1 for -9..9, 10 for every magnitude from
// 1,000,000,000 up (including -2,147,483,648).
constexpr int count_digits(std::int32_t value) {
  // Work on the magnitude in 64 bits, so that neither -2^31 nor the powers of ten wrap.
  std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  int count = 0;
  while (magnitude != 0) {
    magnitude /= 10;
    ++count;
  }
  return count;
}

}  // namespace primelist
