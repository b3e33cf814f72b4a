// The built program, run with a given standard input and no terminal, on any platform it is
// built for (under its emulator, if it needs one): each "\n" of an expected text stands for
// the line end the program writes.

#include <gtest/gtest.h>

#include <string>

#include "support/child_process.hpp"
#include "support/one_shot_run.hpp"
#include "support/piped_job.hpp"
#include "support/texts.hpp"

namespace primelist {
namespace {

using namespace std::string_literals;
using testing::exit_code;
using testing::program_run;
using testing::run_program;

using namespace testing::texts;

struct program_case {
  const char* name;
  std::string input;
  std::string output;
};

TEST(Program, AnswersByteForByteAndEndsWithStatusZero) {
  const program_case cases[] = {
      {"one query", "50\nn\n", q + below_50 + c},
      {"two queries", "50\nyes\n9\nno\n", q + below_50 + c + q + "\n7\n5\n3" + c},
      {"input ends after y", "50\ny\n", q + below_50 + c + q + c},
      {"empty input", "", q + c},
      {"white space only", " \n\t\r\n\v\f ", q + c},
      {"NUL and high bytes end", "\0\x80\xff y\n4\nn\n"s, q + c},
      {"a word with NUL goes on", "yes\0\xff\n4\nn\n"s, q + c + q + "\n3" + c},
  };
  for (const auto& pc : cases) {
    const program_run run = run_program({.input = pc.input});
    EXPECT_EQ(run.out, testing::as_written(pc.output)) << pc.name;
    EXPECT_EQ(run.err, "") << pc.name;
    EXPECT_EQ(exit_code(run), 0) << pc.name;
  }
}

TEST(Program, EndsWhenStandardInputIsClosed) {
  const program_run run = run_program({.input = std::nullopt});
  EXPECT_EQ(run.out, testing::as_written(q + c));
  EXPECT_EQ(exit_code(run), 0);
}

TEST(Program, ReportsAFailedOutputWithStatusOne) {
  // Once the output has failed, thousands of small queries still write their questions, many
  // times what the output buffer holds: all of it must be dropped, and the dialogue end as it
  // does after one query.
  std::string many_queries;
  for (int i = 0; i < 20000; ++i) {
    many_queries += "50\ny\n";
  }
  many_queries += "50\nn\n";
  struct failed_output_case {
    const char* name;
    std::string input;
  };
  const failed_output_case cases[] = {{"one query", "50\nn\n"},
                                      {"the largest query", "2147483647\nn\n"},
                                      {"empty input", ""},
                                      {"20,000 queries of 50", many_queries}};
  for (const auto& fc : cases) {
    const program_run run = run_program({.input = fc.input, .output_path = "/dev/full"});
    EXPECT_EQ(exit_code(run), 1) << fc.name;
    EXPECT_EQ(run.err, "") << fc.name;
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
    const program_run run = run_program({.input = cc.number + "\nn\n", .digest = true});
    const std::size_t line = cc.number.size() + testing::as_written("\n").size();
    EXPECT_EQ(run.digest.size, testing::as_written(q + c).size() + cc.primes * line) << cc.number;
  }
}

TEST(Program, ShowsEachQuestionBeforeItWaitsForTheAnswer) {
  // A coprocess over plain pipes that answers each question only once it has read it: the
  // program must have written the question out by the time it waits for the answer.
  testing::piped_job job;
  const std::pair<std::string, std::string> exchanges[] = {
      {q, "50\n"}, {below_50 + c, "y\n"}, {q, "9\n"}, {"\n7\n5\n3" + c, "n\n"}};
  for (const auto& [question, answer] : exchanges) {
    ASSERT_TRUE(job.wait_until_written(testing::as_written(question)))
        << "not written before the wait: " << question << "\nwritten so far: " << job.written();
    job.type(answer);
  }
  EXPECT_EQ(job.finish(), 0);
  EXPECT_EQ(job.written(), testing::as_written(q + below_50 + c + q + "\n7\n5\n3" + c));
}

}  // namespace
}  // namespace primelist
