/*
 * Checks count_digits against a table of chosen values, then around each power of ten an int32_t
 * holds; the sign adds no digit and zero has none.
 */
#include "numbers/digits.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace primelist {
namespace {

struct digits_case {
  std::int32_t value;
  int digits;
};

TEST(CountDigits, CountsTheDigitsOfTheMagnitude) {
  constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  // min has its own row because its magnitude, 2147483648, does not fit in int32_t.
  const digits_case cases[] = {
      {0, 0},        {1, 1},    {9, 1},           {10, 2},         {99, 2},
      {100, 3},      {999, 3},  {1000000000, 10}, {999999999, 9},  {max, 10},
      {-1, 1},       {-7, 1},   {-10, 2},         {-999999999, 9}, {-1000000000, 10},
      {min + 1, 10}, {min, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_digits(c.value), c.digits) << c.value;
  }
}

TEST(CountDigits, ChangesExactlyAtEachPowerOfTen) {
  std::int32_t power = 1;
  for (int digits = 1; digits <= 10; ++digits) {
    EXPECT_EQ(count_digits(power), digits) << power;
    // At power 1 this expects 0 digits for 0; at 10, 1 for 9.
    EXPECT_EQ(count_digits(power - 1), digits - 1) << power - 1;
    EXPECT_EQ(count_digits(-power), digits) << -power;
    // Stops at 1000000000: another multiplication would overflow int32_t, which is undefined.
    if (digits < 10) {
      power *= 10;
    }
  }
}

}  // namespace
}  // namespace primelist
