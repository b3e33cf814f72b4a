#include "numbers/primality.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace primelist {
namespace {

// The definition itself: no d with 2 <= d <= n - 1 divides n.
int prime_by_definition(std::int32_t n) {
  int result = 1;
  for (std::int32_t d = 2; d <= n - 1; ++d) {
    if (n % d == 0) {
      result = 0;
    }
  }
  return result;
}

TEST(IsPrime, KnownPrimesAndComposites) {
  struct prime_case {
    std::int32_t candidate;
    int prime;
  };
  const prime_case cases[] = {
      {2, 1},
      {3, 1},
      {5, 1},
      {7, 1},
      {11, 1},
      {13, 1},
      {97, 1},
      {4, 0},
      {6, 0},
      {9, 0},
      {15, 0},
      {91, 0},
      {100, 0},
      {25, 0},
      {49, 0},
      {1000000007, 1},
      {2147483647, 1},
      {2147483629, 1},
      {2147483646, 0},
      // 46337 is the largest prime below the square root of 2^31: its square has no other factor.
      {46337 * 46337, 0},
      {46337 * 46327, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_prime(c.candidate), c.prime) << c.candidate;
  }
}

TEST(IsPrime, NothingBelowTwoIsPrime) {
  for (const std::int32_t n : {1, 0, -1, -2, -3, -7, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(is_prime(n), 0) << n;
  }
}

TEST(IsPrime, AgreesWithTheDefinitionFromTwoUp) {
  for (std::int32_t n = 2; n <= 5000; ++n) {
    ASSERT_EQ(is_prime(n), prime_by_definition(n)) << n;
  }
}

}  // namespace
}  // namespace primelist
