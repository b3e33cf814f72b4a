// The whole dialogue over memory input and output: its questions and listings byte for byte,
// listings held to an oracle where their lines' leading digits change, the answers that go on,
// a failing output, and the line end the output has.
#include "app/dialogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "numbers/word_layout.hpp"
#include "support/memory_io.hpp"
#include "support/oracle.hpp"
#include "support/texts.hpp"

namespace primelist {
namespace {

using testing::text_sink;
using testing::text_source;

constexpr int stub_key = 'k';
int stub_key_code(void* /*context*/) { return stub_key; }
constexpr key_wait press_stub_key{stub_key_code, nullptr};

using namespace testing::texts;

std::string lines(const std::vector<int>& primes) {
  std::string text;
  for (const int p : primes) {
    text += '\n';
    text += std::to_string(p);
  }
  return text;
}

// `text` with each byte that is not printable (but the line end) written as \xNN, so that a
// failure shows it.
std::string shown(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    if (ch == '\n' || (ch >= ' ' && ch <= '~')) {
      out += ch;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(ch));
      out += escaped;
    }
  }
  return out;
}

struct dialogue_run {
  std::string output;
  int key;
  bool failed;
};

// Runs the dialogue over `input`, handed out `piece` bytes at a time, with the reader flushing
// the output before it asks for more, as in the program.
dialogue_run run(const std::string& input, text_sink sink = {}, std::size_t piece = 5) {
  text_source source{input, piece};
  auto out = std::make_unique<output_buffer>(sink.sink());
  auto in = std::make_unique<input_reader>(source.source(), out.get());
  auto primes = std::make_unique<descending_primes>();
  const int key = run_dialogue(*in, *out, *primes, press_stub_key);
  return {sink.text, key, out->failed()};
}

struct dialogue_case {
  const char* name;
  std::string input;
  std::string output;
};

TEST(RunDialogue, WritesTheQuestionsAndListingsByteForByte) {
  const dialogue_case cases[] = {
      {"50", "50\nn\n", q + below_50 + c},
      {"9", "9\nn\n", q + lines({7, 5, 3}) + c},
      {"4", "4\nn\n", q + lines({3}) + c},
      {"3", "3\nn\n", q + c},
      {"2", "2\nn\n", q + c},
      {"0", "0\nn\n", q + c},
      {"-5", "-5\nn\n", q + c},
      {"most negative", "-2147483648\nn\n", q + c},
      {"10", "10\nn\n", q + c},
      {"100", "100\nn\n", q + c},
      {"1000", "1000\nn\n", q + c},
      {"11", "11\nn\n", q + c},
      {"12", "12\nn\n", q + lines({11}) + c},
      {"101", "101\nn\n", q + c},
      {"102", "102\nn\n", q + lines({101}) + c},
      {"+13", "+13\nn\n", q + lines({11}) + c},
      {"1010", "1010\nn\n", q + lines({1009}) + c},
      {"two queries", "50\ny\n9\nn\n", q + below_50 + c + q + lines({7, 5, 3}) + c},
      {"Enter alone waits on", "\n\n50\n\n\nn\n", q + below_50 + c},
      {"not a number", "abc\n4\nn\n", q + c},
      {"yes as the number", "yes\n4\nn\n", q + c + q + lines({3}) + c},
      {"second number answers", "50 60\n4\nn\n", q + below_50 + c},
      {"y on the number's line", "50 y\n4\nn\n", q + below_50 + c + q + lines({3}) + c},
      {"sign alone", "-\n4\nn\n", q + c},
      {"empty input", "", q + c},
      {"input ends after y", "50\ny\n", q + below_50 + c + q + c},
      {"input ends after the number", "50", q + below_50 + c},
  };
  for (const auto& dc : cases) {
    const dialogue_run r = run(dc.input);
    EXPECT_EQ(r.output, dc.output) << dc.name;
    EXPECT_EQ(r.key, stub_key) << dc.name;
    EXPECT_FALSE(r.failed) << dc.name;
  }
}

TEST(RunDialogue, ListsAsPlainFormattingDoesWhereTheLeadingDigitsOfItsLinesChange) {
  // Lines of five digits and more share their leading digits with their neighbours, up to each
  // multiple of 10000: the queries whose listing begins or ends at such a change, or beside it,
  // within the same word of the sieve, for every digit count from 5 to 10. Each
  // query's listing is held to its primes from the oracle, each written as "\n%d".
  constexpr auto word = static_cast<std::int32_t>(numbers_per_word);
  struct digit_count {
    std::int32_t smallest;  // 10^(d - 1): the listing's first line change
    std::vector<std::int32_t> queries;
  };
  std::vector<digit_count> counts;
  for (std::int32_t smallest = 10000;; smallest *= 10) {
    digit_count dc{smallest, {}};
    // The band above the power of ten: every query whose listing is a few words long.
    for (std::int32_t n = smallest + 1; n <= smallest + 3 * word + 2; ++n) {
      dc.queries.push_back(n);
    }
    // Listings whose largest line is beside a change of the leading digits, or of a word.
    for (const std::int32_t changes : {1, 2, 3, 8, 13}) {
      const std::int32_t change = smallest + 10000 * changes;
      if (change / 10 >= smallest) {
        continue;  // past the digit count
      }
      const std::int32_t start = change / word * word;
      for (const std::int32_t largest :
           {start - 1, start, start + 1, change - 1, change, change + 1, start + word - 1,
            start + word, start + word + 1}) {
        dc.queries.push_back(largest + 1);
      }
    }
    counts.push_back(dc);
    if (smallest == 1000000000) {
      break;  // ten digits: the last
    }
  }
  std::string input;
  std::vector<std::pair<std::int32_t, std::string>> expected;  // each query, and its output
  for (const auto& dc : counts) {
    const std::int32_t top = *std::max_element(dc.queries.begin(), dc.queries.end());
    const auto primes = testing::oracle_primes(static_cast<std::uint32_t>(dc.smallest),
                                               static_cast<std::uint32_t>(top - 1));
    for (const std::int32_t n : dc.queries) {
      input += std::to_string(n) + " y\n";
      std::string output = q;
      for (const std::uint32_t p : primes) {
        if (p < static_cast<std::uint32_t>(n)) {
          char line[16];
          output.append(line, static_cast<std::size_t>(
                                  std::snprintf(line, sizeof line, "\n%d", static_cast<int>(p))));
        }
      }
      expected.emplace_back(n, output + c);
    }
  }
  text_sink sink;
  sink.limit = std::size_t{64} << 20;
  const dialogue_run r = run(input + "4 n\n", sink, input.size());
  // Query by query, so that a failure names its query.
  std::size_t at = 0;
  for (const auto& [n, output] : expected) {
    const std::string written = r.output.substr(at, output.size());
    if (written != output) {
      const auto differs = static_cast<std::size_t>(
          std::mismatch(written.begin(), written.end(), output.begin()).first - written.begin());
      const std::size_t from = differs > 24 ? differs - 24 : 0;
      ADD_FAILURE() << "the query " << n << " is written as\n"
                    << shown(written.substr(from, 48)) << "\ninstead of\n"
                    << shown(output.substr(from, 48));
      return;
    }
    at += output.size();
  }
  EXPECT_EQ(r.output.substr(at), q + lines({3}) + c);
}

TEST(RunDialogue, ListsEveryQueryOfUpToFourDigitsAsPlainFormattingDoes) {
  // Every query from 0 to 10001, each listing held to its primes from the oracle written as
  // "%d" after the line end, with the two line ends the program writes.
  constexpr std::int32_t last_query = 10001;
  for (const std::string line_end : {"\n", "\r\n"}) {
    const auto all = testing::oracle_primes(3, 10000);
    const std::string continuation = line_end + c.substr(1);  // c with the case's line end
    std::string input;
    std::string expected;
    for (std::int32_t n = 0; n <= last_query; ++n) {
      input += std::to_string(n) + " y ";
      expected += q;
      std::int32_t low = 1;
      while (low * 10 <= n) {
        low *= 10;
      }
      for (const std::uint32_t p : all) {
        if (p < static_cast<std::uint32_t>(n) && p >= static_cast<std::uint32_t>(low)) {
          expected += line_end + std::to_string(p);
        }
      }
      expected += continuation;
    }
    text_source source{input + "4 n ", input.size()};
    text_sink sink;
    sink.limit = std::size_t{128} << 20;
    auto out = std::make_unique<output_buffer>(sink.sink(), line_end);
    auto in = std::make_unique<input_reader>(source.source(), out.get());
    auto primes = std::make_unique<descending_primes>();
    run_dialogue(*in, *out, *primes, press_stub_key);
    expected.append(q).append(line_end).append("3").append(continuation);
    const auto differs = static_cast<std::size_t>(
        std::mismatch(sink.text.begin(), sink.text.end(), expected.begin(), expected.end()).first -
        sink.text.begin());
    const std::size_t from = differs > 40 ? differs - 40 : 0;
    EXPECT_EQ(shown(sink.text.substr(from, 80)), shown(expected.substr(from, 80)))
        << "line end of " << line_end.size() << " bytes: the first difference";
    EXPECT_EQ(sink.text.size(), expected.size());
  }
}

TEST(RunDialogue, OnlyAnAnswerBeginningWithLowercaseYGoesOn) {
  const std::string one = q + lines({3}) + c;
  for (const std::string answer : {"y", "yes", "yellow"}) {
    EXPECT_EQ(run("4\n" + answer + "\n4\nn\n").output, one + one) << answer;
  }
  for (const std::string answer : {"Y", "n", "no", "x", "Yes", "1"}) {
    EXPECT_EQ(run("4\n" + answer + "\n4\nn\n").output, one) << answer;
  }
}

TEST(RunDialogue, AFailedOutputStopsTheListingAndIsReported) {
  // The largest query would write 597 MB in blocks; once a write has failed the dialogue must
  // stop the listing, write nothing more (not even when the sink would take it again: that
  // would leave a gap in the output), and report the failure. The input comes in one piece, so
  // the writes are the listing's blocks.
  const std::string input = "50\ny\n2147483647\nn\n";
  const std::string start = q + below_50 + c + q + "\n2147483629";
  struct failure_case {
    const char* name;
    bool full;
    int failing_write;
    std::size_t at_most;  // bytes that get through: those of the writes before the failed one
  };
  const failure_case cases[] = {
      {"full from the start", true, 0, 0},
      {"the first write fails once", false, 1, 0},
      {"the third write fails once", false, 3, 2 * output_buffer::piece},
  };
  for (const auto& fc : cases) {
    text_sink sink;
    sink.full = fc.full;
    sink.failing_write = fc.failing_write;
    const dialogue_run r = run(input, sink, input.size());
    EXPECT_TRUE(r.failed) << fc.name;
    EXPECT_EQ(r.key, stub_key) << fc.name;
    EXPECT_LE(r.output.size(), fc.at_most) << fc.name;
    EXPECT_EQ(r.output.substr(0, std::min(start.size(), fc.at_most)), start.substr(0, fc.at_most))
        << fc.name;
  }
}

TEST(RunDialogue, AFailedOutputEndsTheDialogueThoughInputGoesOn) {
  // Input that never ends, "50 y " again and again (yes '50 y' | primelist > /dev/full): once
  // a write has failed, nobody sees the questions, and the dialogue ends as at the end of input,
  // with the key wait. The source gives up after many refills, which a dialogue that goes on
  // would reach.
  struct endless_source {
    std::size_t refills = 0;
    static std::size_t read(void* self, char* buffer, std::size_t capacity) {
      auto& s = *static_cast<endless_source*>(self);
      if (++s.refills > 10000) {
        return 0;
      }
      const std::string_view answers = "50 y 50 y 50 y 50 y ";
      const std::size_t n = std::min(capacity, answers.size());
      std::copy_n(answers.data(), n, buffer);
      return n;
    }
  };
  for (const bool full : {true, false}) {
    endless_source source;
    text_sink sink;
    sink.full = full;
    sink.failing_write = 1;  // where not full: the first write fails, then all would go through
    auto out = std::make_unique<output_buffer>(sink.sink());
    auto in = std::make_unique<input_reader>(byte_source{endless_source::read, &source}, out.get());
    auto primes = std::make_unique<descending_primes>();
    EXPECT_EQ(run_dialogue(*in, *out, *primes, press_stub_key), stub_key) << full;
    EXPECT_TRUE(out->failed()) << full;
    EXPECT_LT(source.refills, 10) << (full ? "full" : "failing once") << ": the dialogue went on";
  }
}

TEST(RunDialogue, WritesEachLineEndAsTheOutputHasIt) {
  text_source source{"50\ny\n9\nn\n", 5};
  text_sink sink;
  auto out = std::make_unique<output_buffer>(sink.sink(), "\r\n");
  auto in = std::make_unique<input_reader>(source.source(), out.get());
  auto primes = std::make_unique<descending_primes>();
  EXPECT_EQ(run_dialogue(*in, *out, *primes, press_stub_key), stub_key);
  std::string dialogue = q;
  dialogue.append(below_50).append(c).append(q).append(lines({7, 5, 3})).append(c);
  std::string expected;
  for (const char ch : dialogue) {
    expected += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  }
  EXPECT_EQ(sink.text, expected);
}

}  // namespace
}  // namespace primelist
