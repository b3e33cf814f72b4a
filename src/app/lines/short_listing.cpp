// The listing of a query of up to four digits, from a table made at compile time: the lines of
// every prime below 10000, largest first, as text for each of the line ends the program writes,
// and where each prime's line starts. Such a query's lines are one stretch of that text, found
// by two binary searches, with nothing sieved or formatted: a dialogue of many small queries
// spends its time reading and writing, not setting up a sieve for a few numbers.
#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>

#include "app/prime_lines.hpp"
#include "contract/contract.hpp"
#include "numbers/digits.hpp"

namespace primelist {
namespace {

constexpr std::int32_t table_end = short_listing_limit + 1;

// The primes from 3 to 9973, largest first.
constexpr auto primes = [] {
  std::array<bool, table_end> composite{};
  for (std::int32_t n = 2; n < table_end; ++n) {
    if (!composite[static_cast<std::size_t>(n)]) {
      for (std::int32_t m = n * n; m < table_end; m += n) {
        composite[static_cast<std::size_t>(m)] = true;
      }
    }
  }
  std::array<std::int32_t, 1228> found{};
  std::size_t i = 0;
  for (std::int32_t n = table_end - 1; n >= 3; --n) {
    if (!composite[static_cast<std::size_t>(n)]) {
      found[i++] = n;
    }
  }
  return found;  // one prime too many would be written past its end, which no constant allows
}();
static_assert(primes.front() == 9973 && primes.back() == 3, "1228 primes from 3 to 9973");

// The text of all the lines for a line end of `end_size` bytes ("\n" or "\r\n"), and where each
// prime's line starts in it (the last entry: the text's end).
template <std::size_t end_size>
struct lines_text {
  static constexpr std::size_t size = [] {
    std::size_t total = 0;
    for (const std::int32_t p : primes) {
      total += end_size + static_cast<std::size_t>(count_digits(p));
    }
    return total;
  }();
  std::array<char, size> text{};
  std::array<std::uint16_t, primes.size() + 1> starts{};
};

template <std::size_t end_size>
constexpr lines_text<end_size> make_lines(std::string_view line_end) {
  lines_text<end_size> made;
  std::size_t at = 0;
  for (std::size_t i = 0; i < primes.size(); ++i) {
    made.starts[i] = static_cast<std::uint16_t>(at);
    for (const char c : line_end) {
      made.text[at++] = c;
    }
    const auto width = static_cast<std::size_t>(count_digits(primes[i]));
    std::int32_t value = primes[i];
    for (std::size_t d = width; d-- > 0; value /= 10) {
      made.text[at + d] = static_cast<char>('0' + value % 10);
    }
    at += width;
  }
  made.starts[primes.size()] = static_cast<std::uint16_t>(at);
  return made;
}

constexpr auto lines_lf = make_lines<1>("\n");
constexpr auto lines_crlf = make_lines<2>("\r\n");

// The index of the largest prime below `n` (primes.size() when there is none).
std::size_t first_below(std::int32_t n) {
  return static_cast<std::size_t>(
      std::upper_bound(primes.begin(), primes.end(), n, std::greater<>()) - primes.begin());
}

template <std::size_t end_size>
std::string_view stretch(const lines_text<end_size>& lines, std::size_t from, std::size_t to) {
  return {lines.text.data() + lines.starts[from],
          static_cast<std::size_t>(lines.starts[to] - lines.starts[from])};
}

}  // namespace

std::string_view short_listing(std::int32_t low, std::int32_t below, std::string_view line_end) {
  PRIMELIST_ASSERT(below >= 4 && below <= short_listing_limit + 1 && low >= 1);
  PRIMELIST_ASSERT(line_end == "\n" || line_end == "\r\n");
  const std::size_t from = first_below(below);
  const std::size_t to = std::max(from, first_below(std::max(low, 3)));
  return line_end == "\n" ? stretch(lines_lf, from, to) : stretch(lines_crlf, from, to);
}

}  // namespace primelist
