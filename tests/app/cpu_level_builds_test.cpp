// Every build of each hot loop (the presieve, the listing's formatter) that the running processor
// can run, run in this process on the same inputs and held to the loop's baseline build. The
// processor's own level counts here, not the level the program would choose (which a build may
// cap): each level's build is checked wherever a processor of that level runs the tests. Each test
// prints the levels it ran and those it could not, so that a log shows what was checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/lines/builds.hpp"
#include "app/prime_lines.hpp"
#include "cpu/cpu_builds.hpp"
#include "cpu/cpu_level.hpp"
#include "numbers/descending_primes.hpp"
#include "numbers/presieve.hpp"
#include "numbers/word_layout.hpp"

namespace primelist {
namespace {

// A fixed stream of pseudo-random words (xorshift64), the same for every build.
struct word_stream {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// Where `got` first differs from `expected`, shown; empty when they are the same.
template <typename T>
std::string difference(const std::vector<T>& got, const std::vector<T>& expected) {
  if (got == expected) {
    return {};
  }
  const auto at = static_cast<std::size_t>(
      std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin());
  std::string shown = std::to_string(got.size()) + " items, " + std::to_string(expected.size()) +
                      " expected; first differs at " + std::to_string(at);
  if (at < got.size() && at < expected.size()) {
    shown += ": " + std::to_string(got[at]) + ", " + std::to_string(expected[at]) + " expected";
  }
  return shown;
}

std::string difference(const std::string& got, const std::string& expected) {
  if (got == expected) {
    return {};
  }
  const auto at = static_cast<std::size_t>(
      std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin());
  const std::size_t from = at > 24 ? at - 24 : 0;
  const auto escaped = [](const std::string& text) {
    std::string shown;
    for (const char ch : text) {
      shown += ch == '\n'   ? std::string("\\n")
               : ch == '\r' ? std::string("\\r")
                            : std::string(1, ch);
    }
    return shown;
  };
  return std::to_string(got.size()) + " bytes, " + std::to_string(expected.size()) +
         " expected; first differs at " + std::to_string(at) + ":\n  " +
         escaped(got.substr(from, 48)) + "\ninstead of\n  " + escaped(expected.substr(from, 48));
}

// Runs `output(function)` with every build of `builds` that this processor can run, and holds
// it to the baseline build's; `loop` and `input` name them in a failure.
template <typename Function, typename Output>
void expect_builds_match_the_baseline(const char* loop, std::span<const cpu_build<Function>> builds,
                                      const std::string& input, Output output) {
  ASSERT_FALSE(builds.empty());
  ASSERT_EQ(builds.front().level, cpu_level::baseline) << loop;
  const auto expected = output(builds.front().function);
  for (const cpu_build<Function>& build : builds.subspan(1)) {
    if (build.level <= running_cpu_level()) {
      const std::string differs = difference(output(build.function), expected);
      EXPECT_TRUE(differs.empty()) << loop << " built for " << cpu_level_name(build.level) << ", "
                                   << input << ": " << differs;
    }
  }
}

// Prints which levels the loop `loop` ran its builds for, which it has builds for that this
// processor lacks, and which it has none of.
template <typename Function>
void print_levels(const char* loop, std::span<const cpu_build<Function>> builds) {
  std::string ran;
  std::string beyond;
  std::string not_built;
  for (std::size_t l = 0; l < cpu_level_count; ++l) {
    const auto level = static_cast<cpu_level>(l);
    const bool built = std::any_of(builds.begin(), builds.end(),
                                   [&](const cpu_build<Function>& b) { return b.level == level; });
    std::string& list = !built ? not_built : level <= running_cpu_level() ? ran : beyond;
    list += (list.empty() ? "" : ", ") + std::string(cpu_level_name(level));
  }
  std::string line = std::string(loop) + ": ran " + ran;
  if (!beyond.empty()) {
    line += "; " + beyond + " not on this processor";
  }
  if (!not_built.empty()) {
    line += "; " + not_built + " not built";
  }
  std::printf("%s\n", line.c_str());
  ::testing::Test::RecordProperty("levels", line);
}

TEST(CpuLevelBuilds, PresieveBuildsMatchTheBaseline) {
  // Segments at the wheel's start, across the first pattern's period (17017 bytes) and at its
  // top, of lengths about the vector widths and up to a whole segment; the bytes past the
  // segment must stay as they were.
  struct segment {
    std::string name;
    std::uint32_t first, length;
  };
  std::vector<segment> segments;
  constexpr std::uint32_t top_byte = 2147483647U / 30;
  for (const std::uint32_t first : {0U, 8U, 17016U, 17017U - 40, 3097U * 5 + 3, top_byte - 4096}) {
    for (const std::uint32_t length : {1U, 15U, 16U, 17U, 31U, 32U, 33U, 64U, 1000U, 4096U}) {
      segments.push_back(
          {"bytes from " + std::to_string(first) + ", " + std::to_string(length), first, length});
    }
  }
  segments.push_back({"a whole segment", 123456U * 8, descending_primes::segment_bytes});
  segments.push_back({"the top segment", top_byte + 1 - descending_primes::segment_bytes,
                      descending_primes::segment_bytes});
  constexpr std::size_t guard = 64;
  for (const segment& s : segments) {
    expect_builds_match_the_baseline("presieve", sieve::presieve_builds(), s.name,
                                     [&](sieve::presiever presieve) {
                                       std::vector<std::uint8_t> bytes(s.length + guard, 0xA5);
                                       presieve(s.first, s.length, bytes.data());
                                       return bytes;
                                     });
  }
  print_levels("presieve", sieve::presieve_builds());
}

// Words for the formatter: in turns of 50, 20 full, 5 empty, 5 of one bit, then a random mix,
// so that runs fill amid a head, heads change within full, empty and sparse words, and one
// word's numbers fall under two heads at every offset of a word from a multiple of 10000.
std::vector<std::uint64_t> formatter_words(std::size_t count) {
  word_stream stream{0x2545F4914F6CDD1D};
  std::vector<std::uint64_t> words(count);
  for (std::size_t w = 0; w < count; ++w) {
    const std::uint64_t r = stream.next();
    const std::size_t turn = w % 50;
    words[w] = turn < 20   ? ~std::uint64_t{0}
               : turn < 25 ? 0
               : turn < 30 ? std::uint64_t{1} << (r % word_bits)
               : turn < 40 ? r & stream.next()
                           : r;
  }
  return words;
}

TEST(CpuLevelBuilds, FormatterBuildsMatchTheBaseline) {
  // For each count of digits from 5 to 10 and each line end the program writes (lines of every
  // size from 6 to 12 bytes), words at the bottom and at the top of the digit count,
  // written in calls of 1, 7 and 128 words and in one, each into exactly the room of its lines
  // and the slack (so that a sanitizer sees a store past the slack), the head carried from call
  // to call as a listing carries it from segment to segment.
  struct listing {
    std::string name;
    lines::shape shape;
    std::uint32_t first_number;
    std::vector<std::uint64_t> words;
    std::size_t per_call;
  };
  std::vector<listing> listings;
  constexpr std::size_t most_words = 600;
  std::uint64_t smallest = 10000;
  for (int digits = 5; digits <= prime_line_writer::max_digits; ++digits, smallest *= 10) {
    const std::uint64_t end = std::min<std::uint64_t>(smallest * 10, 2147483648U);
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(most_words, (end - smallest) / numbers_per_word - 1));
    const std::uint64_t word = numbers_per_word;
    const std::uint64_t bottom = (smallest + word - 1) / word * word;
    const std::uint64_t top = end / word * word - count * word;
    // Literals, which outlive the shapes that view them.
    for (const std::string_view line_end : {std::string_view("\n"), std::string_view("\r\n")}) {
      const lines::shape shape = lines::shape_for(digits, line_end);
      for (const std::uint64_t first : {bottom, top}) {
        for (const std::size_t per_call :
             {std::size_t{1}, std::size_t{7}, std::size_t{128}, count}) {
          listings.push_back(
              {std::to_string(digits) + " digits after " + std::to_string(line_end.size()) +
                   " bytes from " + std::to_string(first) + ", " + std::to_string(per_call) +
                   " words a call",
               shape, static_cast<std::uint32_t>(first), formatter_words(count), per_call});
        }
      }
    }
  }
  for (const listing& l : listings) {
    expect_builds_match_the_baseline(
        "formatter", lines::write_words_builds(), l.name, [&](lines::words_writer write_words) {
          const sieved_words stretch{l.first_number, l.words};
          lines::head head{};
          std::string text;
          for (std::size_t end = l.words.size(); end > 0;) {
            const std::size_t n = std::min(l.per_call, end);
            end -= n;
            std::size_t count = 0;
            for (std::size_t i = end; i < end + n; ++i) {
              count += static_cast<std::size_t>(std::popcount(l.words[i]));
            }
            std::vector<char> room(count * l.shape.line_size + prime_line_writer::slack);
            const char* const stop = write_words(l.shape, head, stretch.part(end, n), room.data());
            text.append(room.data(), static_cast<std::size_t>(stop - room.data()));
          }
          return text;
        });
  }
  print_levels("formatter", lines::write_words_builds());
}

#if defined(__aarch64__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
TEST(CpuLevelBuilds, SixtyFourBitArmHasTheFormattersNeonBuild) {
  // Every 64-bit ARM processor has NEON, so the formatter lists a second build at the baseline
  // level there, which the program chooses and the test above holds to the portable one; a
  // build that left it out would run and test the portable one alone.
  const auto builds = lines::write_words_builds();
  ASSERT_EQ(builds.size(), 2U);
  EXPECT_EQ(builds.back().level, cpu_level::baseline);
  EXPECT_NE(builds.back().function, builds.front().function);
}
#endif

}  // namespace
}  // namespace primelist
