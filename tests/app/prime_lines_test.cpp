#include "app/prime_lines.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "numbers/digits.hpp"

namespace primelist {
namespace {

// "\n%d" for each value, as printf writes it.
std::string printf_lines(const std::vector<std::uint32_t>& values) {
  std::string text;
  for (const std::uint32_t v : values) {
    char line[16];
    const int n = std::snprintf(line, sizeof line, "\n%u", v);
    text.append(line, static_cast<std::size_t>(n));
  }
  return text;
}

std::string written(const std::vector<std::uint32_t>& values, int digits) {
  std::string out(values.size() * (static_cast<std::size_t>(digits) + 1) + prime_lines_slack, '?');
  char* const end = write_prime_lines(values, digits, out.data());
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

TEST(WritePrimeLines, WritesEachValueAsPrintfDoes) {
  const std::vector<std::vector<std::uint32_t>> runs = {
      {7, 5, 3},
      {97, 89, 11},
      {997, 101},
      {9973, 1009},
      // The shared head changes between these: the last four digits wrap around.
      {99991, 90001, 80021, 10007},
      {1000003, 999983 + 1000000, 1009999, 1010003},
      {100000007, 99999989 + 100000000},
      {2147483647, 2147483629, 2147480009, 2147479999, 1000010003, 1000009999, 1000000007},
      {1000000000, 1999999999},
  };
  for (const auto& values : runs) {
    const int digits = count_digits(static_cast<std::int32_t>(values.front()));
    EXPECT_EQ(written(values, digits), printf_lines(values)) << values.front();
  }
}

TEST(WritePrimeLines, NothingForNoValues) { EXPECT_EQ(written({}, 10), ""); }

}  // namespace
}  // namespace primelist
