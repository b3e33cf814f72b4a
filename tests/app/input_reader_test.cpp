/*
 * Checks what the input reader's two parsing functions return and exactly where they stop. Each
 * table case builds a fresh reader over a memory source, parses once, then drains the leftover
 * bytes with rest_of, so the parse must come before the drain. The later tests make several reads
 * on one reader, to cover a very long word and an input that has ended.
 */
#include "app/input_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "support/memory_io.hpp"

namespace primelist {
namespace {

using testing::text_source;

// What is left unread, all of it.
std::string rest_of(input_reader& in) {
  std::string rest;
  // peek leaves the byte in place, so the loop ends only because advance follows each one.
  for (int b = in.peek(); b != input_reader::end_of_input; b = in.peek()) {
    rest.push_back(static_cast<char>(b));
    in.advance();
  }
  return rest;
}

// With no value, `rest` can still be shorter than `input`: white space and a sign are consumed
// before the parse fails, so "- 5" leaves " 5".
struct number_case {
  std::string input;
  std::optional<std::int32_t> value;
  std::string rest;
};

TEST(ReadNumber, ReadsAsPercentDWithSaturation) {
  // Out-of-range numbers clamp: 2147483648 gives 2147483647. The NUL cases pass a length because a
  // plain literal would end at the NUL, and their "5" is a separate literal so that it does not
  // join the escape.
  const number_case cases[] = {
      {"50\n", 50, "\n"},
      {"  \t\n\v\f\r42 rest", 42, " rest"},
      {"+13", 13, ""},
      {"-5x", -5, "x"},
      {"007", 7, ""},
      {"-0", 0, ""},
      {"0000000000000000000000000123", 123, ""},
      {"2147483647", 2147483647, ""},
      {"2147483648", 2147483647, ""},
      {"-2147483648", -2147483648, ""},
      {"-2147483649", -2147483648, ""},
      {"99999999999999999999999999 y", 2147483647, " y"},
      {"-99999999999999999999999999", -2147483648, ""},
      {"50 60", 50, " 60"},
      {"12.5", 12, ".5"},
      {"abc", std::nullopt, "abc"},
      {"  yes", std::nullopt, "yes"},
      {"+", std::nullopt, ""},
      {"- 5", std::nullopt, " 5"},
      {"+-5", std::nullopt, "-5"},
      {"", std::nullopt, ""},
      {" \n\t ", std::nullopt, ""},
      {std::string("\0"
                   "5",
                   2),
       std::nullopt,
       std::string("\0"
                   "5",
                   2)},
      {"\xc2\xa0"
       "5",
       std::nullopt,
       "\xc2\xa0"
       "5"},
  };
  for (const auto& c : cases) {
    // One byte at a time puts a source read between any two bytes; the other size exceeds every
    // input here.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{1} << 20}) {
      text_source source{c.input, piece};
      auto in = std::make_unique<input_reader>(source.source());
      EXPECT_EQ(read_number(*in), c.value) << "\"" << c.input << "\" piece " << piece;
      EXPECT_EQ(rest_of(*in), c.rest) << "\"" << c.input << "\" piece " << piece;
    }
  }
}

struct word_case {
  std::string input;
  // Optional, so that a word beginning with a NUL byte differs from no word at all.
  std::optional<char> initial;
  std::string rest;
};

TEST(ReadWordInitial, ConsumesTheWholeWordAndGivesItsFirstByte) {
  const word_case cases[] = {
      {"y\n", 'y', "\n"},
      {"yes 50", 'y', " 50"},
      {"\n\n  \tyellow\n", 'y', "\n"},
      {"Y", 'Y', ""},
      {"no", 'n', ""},
      {"60\n", '6', "\n"},
      {std::string("\0abc def", 8), '\0', " def"},
      {"\xff\xfe z", '\xff', " z"},
      {"", std::nullopt, ""},
      {"\n\r\t\v\f ", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // Pieces of 3 split words: "yellow" arrives as "y", "ell", "ow".
    text_source source{c.input, 3};
    auto in = std::make_unique<input_reader>(source.source());
    EXPECT_EQ(read_word_initial(*in), c.initial) << "\"" << c.input << "\"";
    EXPECT_EQ(rest_of(*in), c.rest) << "\"" << c.input << "\"";
  }
}

TEST(ReadWordInitial, AWordLongerThanTheBufferIsConsumedWhole) {
  text_source source{std::string(1, 'y').append(300000, 'x').append(" n")};
  auto in = std::make_unique<input_reader>(source.source());
  EXPECT_EQ(read_word_initial(*in), 'y');
  // Any x left over from the first word would be returned here instead of 'n'.
  EXPECT_EQ(read_word_initial(*in), 'n');
  EXPECT_EQ(read_word_initial(*in), std::nullopt);
}

TEST(InputReader, StaysAtTheEndOnceInputHasEnded) {
  // A terminal can deliver more after an end of file; the reader must not ask again. A reader
  // that does would read this source's word of y's without end: after a few hundred calls it
  // ends for good, so that such a reader fails the test rather than hanging it.
  struct once_empty {
    int calls = 0;
    static std::size_t read(void* self, char* buffer, std::size_t /*capacity*/) {
      auto& s = *static_cast<once_empty*>(self);
      constexpr int most_calls = 256;
      buffer[0] = 'y';
      // Call 1 reports the end, calls 2 to 256 give one 'y' each, and later calls report the end
      // again.
      const bool more = s.calls > 0 && s.calls < most_calls;
      s.calls = std::min(s.calls + 1, most_calls);
      return more ? 1 : 0;
    }
  } source;
  auto in = std::make_unique<input_reader>(byte_source{once_empty::read, &source});
  EXPECT_EQ(read_number(*in), std::nullopt);
  EXPECT_EQ(read_word_initial(*in), std::nullopt);
  // The second parse must rely on the remembered end; asking again would raise the count.
  EXPECT_EQ(source.calls, 1);
}

}  // namespace
}  // namespace primelist
