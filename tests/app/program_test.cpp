// The built program, run with a given standard input and no terminal.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "support/run_program.hpp"
#include "support/texts.hpp"

namespace primelist {
namespace {

using namespace std::string_literals;
using testing::program_options;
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
      {"two queries", "50\nyes\n9\nno\n", q + below_50 + c + q + "\n7\n5\n3" + c},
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

// The largest query's whole output, 597 MB: its 54,250,030 primes from 2147483629 down to
// 1000000007. The hash was checked against the same listing built from another prime generator.
void expect_largest_listing(const testing::output_digest& out, const std::string& name) {
  constexpr std::size_t primes = 54250030;
  EXPECT_EQ(out.size, q.size() + primes * 11 + c.size()) << name;
  EXPECT_TRUE(out.head.starts_with(q + "\n2147483629\n2147483587")) << name << ": " << out.head;
  EXPECT_TRUE(out.tail.ends_with("\n1000000009\n1000000007" + c)) << name << ": " << out.tail;
  EXPECT_EQ(out.hash, testing::largest_listing_hash) << name;
}

TEST(Program, ListsEveryPrimeOfTheLargestQuery) {
  // 2147483647, and any larger number, which saturates to it; also with a 64 KiB stack.
  struct largest_case {
    std::string number;
    long stack_kib;
  };
  const largest_case cases[] = {{"2147483647", 0}, {"99999999999999999999", 0}, {"2147483647", 64}};
  for (const auto& lc : cases) {
    program_options options{lc.number + "\nn\n", ""};
    options.digest = true;
    options.stack_kib = lc.stack_kib;
    const program_run run = run_program(options);
    const std::string name = lc.number + ", stack " + std::to_string(lc.stack_kib) + " KiB";
    EXPECT_EQ(exit_code(run), 0) << name << " (-1: ended by a signal)";
    expect_largest_listing(run.digest, name);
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
    program_options options{cc.number + "\nn\n", ""};
    options.digest = true;
    const program_run run = run_program(options);
    const std::size_t line = cc.number.size() + 1;
    EXPECT_EQ(run.digest.size, q.size() + cc.primes * line + c.size()) << cc.number;
  }
}

TEST(Program, AnswersInFullInUnusualSurroundings) {
  // What the program writes in the usual surroundings: a file as standard input, a pipe as
  // standard output.
  const std::string input = "50\ny\n9999999\ny\n4\nn\n";
  program_options usual{input, ""};
  usual.digest = true;
  const program_run reference = run_program(usual);
  ASSERT_EQ(exit_code(reference), 0);
  ASSERT_TRUE(reference.digest.head.starts_with(q + below_50));

  // A stack limit (ulimit -s), and standard input and output left non-blocking.
  struct surroundings {
    const char* name;
    long stack_kib;
    bool slow_nonblocking_pipes;
  };
  const surroundings cases[] = {{"a 64 KiB stack", 64, false},
                                {"non-blocking pipes, fed and read slowly", 0, true}};
  for (const auto& s : cases) {
    program_options options = usual;
    options.stack_kib = s.stack_kib;
    options.slow_nonblocking_pipes = s.slow_nonblocking_pipes;
    const program_run run = run_program(options);
    EXPECT_EQ(exit_code(run), 0) << s.name;
    EXPECT_EQ(run.err, "") << s.name;
    EXPECT_EQ(run.digest.size, reference.digest.size) << s.name;
    EXPECT_EQ(run.digest.hash, reference.digest.hash) << s.name;
  }
}

TEST(Program, ShowsEachQuestionBeforeItWaitsForTheAnswer) {
  // A coprocess over plain pipes that answers each question only once it has read it: the
  // program must have written the question out by the time it waits for the answer.
  testing::piped_job job;
  const std::pair<std::string, std::string> exchanges[] = {
      {q, "50\n"}, {below_50 + c, "y\n"}, {q, "9\n"}, {"\n7\n5\n3" + c, "n\n"}};
  for (const auto& [question, answer] : exchanges) {
    ASSERT_TRUE(job.wait_until_written(question))
        << "not written before the wait: " << question << "\nwritten so far: " << job.written();
    job.type(answer);
  }
  EXPECT_EQ(job.finish(), 0);
  EXPECT_EQ(job.written(), q + below_50 + c + q + "\n7\n5\n3" + c);
}

}  // namespace
}  // namespace primelist
