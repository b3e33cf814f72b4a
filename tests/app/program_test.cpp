// The built program, run with a given standard input and no terminal.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "support/run_program.hpp"
#include "support/texts.hpp"

namespace primelist {
namespace {

using namespace std::string_literals;
using testing::program_run;
using testing::run_program;

const std::string& q = testing::number_prompt;
const std::string& c = testing::continue_prompt;
const std::string& below_50 = testing::listing_50;

int exit_code(const program_run& run) {
  return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
}

struct program_case {
  const char* name;
  std::string input;
  std::string output;
};

TEST(Program, AnswersByteForByteAndEndsWithStatusZero) {
  const program_case cases[] = {
      {"one query", "50\nn\n", q + below_50 + c},
      {"nothing listed", "10\nn\n", q + c},
      {"two queries", "50\nyes\n9\nno\n", q + below_50 + c + q + "\n7\n5\n3" + c},
      {"text as the number", "abc\n", q + c},
      {"two numbers on a line", "50 60\n", q + below_50 + c},
      {"input ends after y", "50\ny\n", q + below_50 + c + q + c},
      {"empty input", "", q + c},
      {"white space only", " \n\t\r\n\v\f ", q + c},
      {"NUL and high bytes end", "\0\x80\xff y\n4\nn\n"s, q + c},
      {"a word with NUL goes on", "yes\0\xff\n4\nn\n"s, q + c + q + "\n3" + c},
  };
  for (const auto& pc : cases) {
    const program_run run = run_program({pc.input, ""});
    EXPECT_EQ(run.out, pc.output) << pc.name;
    EXPECT_EQ(run.err, "") << pc.name;
    EXPECT_EQ(exit_code(run), 0) << pc.name;
  }
}

TEST(Program, EndsWhenStandardInputIsClosed) {
  const program_run run = run_program({std::nullopt, ""});
  EXPECT_EQ(run.out, q + c);
  EXPECT_EQ(exit_code(run), 0);
}

TEST(Program, ReportsAFailedOutputWithStatusOne) {
  for (const std::string input : {"50\nn\n", "2147483647\nn\n", ""}) {
    const program_run run = run_program({input, "/dev/full"});
    EXPECT_EQ(exit_code(run), 1) << input;
    EXPECT_EQ(run.err, "") << input;
  }
}

TEST(Program, ListsEveryPrimeOfTheLargestQuery) {
  // 2147483647, and any larger number, which saturates to it.
  for (const std::string number : {"2147483647", "99999999999999999999"}) {
    const program_run run = run_program({number + "\nn\n", ""});
    ASSERT_EQ(exit_code(run), 0);
    constexpr std::size_t primes = 54250030;  // from 2147483629 down to 1000000007
    ASSERT_EQ(run.out.size(), q.size() + primes * 11 + c.size());
    EXPECT_EQ(run.out.substr(0, q.size() + 22), q + "\n2147483629\n2147483587");
    EXPECT_EQ(run.out.substr(run.out.size() - 22 - c.size()), "\n1000000009\n1000000007" + c);
  }
}

struct count_case {
  std::string number;
  std::size_t primes;
};

TEST(Program, ListsEveryPrimeOfEachDigitLength) {
  // The query 10^k - 1 lists every k-digit prime but 2.
  const count_case cases[] = {
      {"9", 3},        {"99", 21},        {"999", 143},        {"9999", 1061},
      {"99999", 8363}, {"999999", 68906}, {"9999999", 586081}, {"99999999", 5096876}};
  for (const auto& cc : cases) {
    const program_run run = run_program({cc.number + "\nn\n", ""});
    const std::size_t line = cc.number.size() + 1;
    EXPECT_EQ(run.out.size(), q.size() + cc.primes * line + c.size()) << cc.number;
  }
}

}  // namespace
}  // namespace primelist
