// The listing's line writer, held to printf's "\n%u" for words of every digit count it writes
// (five to ten), written in calls of several sizes into exactly the room of their lines and the
// slack.
#include "app/prime_lines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "numbers/digits.hpp"
#include "numbers/word_layout.hpp"

namespace primelist {
namespace {

// Each value after `line_end`, as printf writes "%u".
std::string printf_lines(const std::vector<std::uint32_t>& values, const std::string& line_end) {
  std::string text;
  for (const std::uint32_t v : values) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%u", v);
    text += line_end;
    text.append(digits, static_cast<std::size_t>(n));
  }
  return text;
}

// The numbers coprime to 30 in [low, high], largest first: what the sieve's words can hold.
std::vector<std::uint32_t> coprime_to_30(std::uint32_t low, std::uint32_t high) {
  std::vector<std::uint32_t> values;
  for (std::uint32_t v = high; v >= low && v != 0; --v) {
    if (v % 2 != 0 && v % 3 != 0 && v % 5 != 0) {
      values.push_back(v);
    }
  }
  return values;
}

// The numbers coprime to 210 in [low, high], largest first: words of about 55 numbers each, so
// that the formatter's run of tails fills up at no fixed word.
std::vector<std::uint32_t> coprime_to_210(std::uint32_t low, std::uint32_t high) {
  std::vector<std::uint32_t> values = coprime_to_30(low, high);
  std::erase_if(values, [](std::uint32_t v) { return v % 7 == 0; });
  return values;
}

// The sieve's words that hold `values` (descending, within 4096 words), from the first number
// of the word that holds the smallest.
struct words_of {
  std::uint32_t first_number;
  std::vector<std::uint64_t> words;

  explicit words_of(const std::vector<std::uint32_t>& values)
      : first_number(values.back() / numbers_per_word * numbers_per_word),
        words((values.front() - first_number) / numbers_per_word + 1) {
    for (const std::uint32_t v : values) {
      const std::size_t bit = word_bit_of((v - first_number) % numbers_per_word);
      words[(v - first_number) / numbers_per_word] |= std::uint64_t{1} << bit;
    }
  }
  [[nodiscard]] sieved_words stretch() const { return {first_number, words}; }
};

// What write_words writes for `values`, in calls of at most `per_call` words, from the top down,
// into a buffer with exactly the room that the call's lines and the slack take (so that a
// sanitizer sees any store past the slack).
std::string written(const std::vector<std::uint32_t>& values, const std::string& line_end,
                    std::size_t per_call) {
  const int digits = count_digits(static_cast<std::int32_t>(values.front()));
  const words_of w(values);
  prime_line_writer lines(digits, line_end);
  std::string out;
  for (std::size_t end = w.words.size(); end > 0;) {
    const std::size_t n = std::min(per_call, end);
    end -= n;
    std::size_t count = 0;
    for (std::size_t i = end; i < end + n; ++i) {
      count += static_cast<std::size_t>(std::popcount(w.words[i]));
    }
    std::vector<char> room(count * lines.line_size() + prime_line_writer::slack);
    char* const stop = lines.write_words(w.stretch().part(end, n), room.data());
    out.append(room.data(), static_cast<std::size_t>(stop - room.data()));
  }
  return out;
}

TEST(PrimeLineWriter, WritesEachNumberOfTheWordsAsPrintfDoes) {
  struct lines_case {
    const char* name;
    std::vector<std::uint32_t> values;
  };
  const lines_case cases[] = {
      {"five digits: the head changes", coprime_to_30(10001, 40000)},
      {"runs that fill amid a head", coprime_to_210(10001, 99999)},
      {"the head changes within a word", coprime_to_30(1000009001, 1000011000)},
      {"sparse words, head changes between them",
       {1999999999, 1999990001, 1000010003, 1000009999, 1000000007}},
      {"one number per word", {1000002229, 1000001989, 1000001749, 1000001509}},
      {"the largest ten-digit numbers", coprime_to_30(2147480000, 2147483647)},
      {"six to nine digits", {999983, 100003}},
      {"nine digits", coprime_to_30(999990001, 999999999)},
  };
  for (const auto& lc : cases) {
    for (const std::string line_end : {"\n", "\r\n"}) {
      for (const std::size_t per_call : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
        EXPECT_EQ(written(lc.values, line_end, per_call), printf_lines(lc.values, line_end))
            << lc.name << ", line end of " << line_end.size() << ", " << per_call << " per call";
      }
    }
  }
}

// The `count` largest numbers coprime to 30 from `high` down.
std::vector<std::uint32_t> top_coprime_to_30(std::uint32_t high, std::size_t count) {
  std::vector<std::uint32_t> values =
      coprime_to_30(high - 30 * static_cast<std::uint32_t>(count), high);
  values.resize(count);
  return values;
}

// `upper`'s values, then `lower`'s: both descending, `upper` all above `lower`.
std::vector<std::uint32_t> joined(std::vector<std::uint32_t> upper,
                                  const std::vector<std::uint32_t>& lower) {
  upper.insert(upper.end(), lower.begin(), lower.end());
  return upper;
}

TEST(PrimeLineWriter, WritesRunsOfAnyLengthAndHeadsThatChangeWithinABlock) {
  // Some builds write the lines that share a head (a run) a block at a time, 32 lines of 10, 11
  // or 12 bytes from 32 tails, and store a block's vectors whole: runs of lengths about a block
  // and not a multiple of one, runs that end inside a block with the next head's lines written
  // over its rest, for lines of 9 and 10 digits after both line ends.
  struct run_case {
    std::string name;
    std::vector<std::uint32_t> values;
  };
  std::vector<run_case> cases;
  // The tops of two heads, of ten digits and of nine, and lines of the heads above them.
  for (const std::uint32_t top : {1000009999U, 999989999U}) {
    for (const std::size_t count : {1U, 2U, 31U, 32U, 33U, 63U, 64U, 65U, 100U}) {
      cases.push_back({std::to_string(count) + " lines under the head of " + std::to_string(top),
                       top_coprime_to_30(top, count)});
    }
    for (const auto& [above, below] :
         {std::pair<std::size_t, std::size_t>{1, 1}, {31, 2}, {33, 5}, {40, 64}, {64, 31}}) {
      cases.push_back(
          {std::to_string(above) + " lines above the head of " + std::to_string(top) + " and " +
               std::to_string(below) + " under it",
           joined(top_coprime_to_30(top + 30 * static_cast<std::uint32_t>(above), above),
                  top_coprime_to_30(top, below))});
    }
  }
  for (const auto& rc : cases) {
    for (const std::string line_end : {"\n", "\r\n"}) {
      for (const std::size_t per_call : {std::size_t{1}, std::size_t{1000}}) {
        EXPECT_EQ(written(rc.values, line_end, per_call), printf_lines(rc.values, line_end))
            << rc.name << ", line end of " << line_end.size() << ", " << per_call << " per call";
      }
    }
  }
}

}  // namespace
}  // namespace primelist
