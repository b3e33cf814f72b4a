// The built program in surroundings that only a POSIX system has, or that take a POSIX
// program: its largest query streamed and hashed, a small stack limit, non-blocking pipes.

#include <gtest/gtest.h>

#include <string>

#include "support/child_process.hpp"
#include "support/one_shot_run.hpp"
#include "support/texts.hpp"

namespace primelist {
namespace {

using namespace std::string_literals;
using testing::exit_code;
using testing::program_options;
using testing::program_run;
using testing::run_program;

using namespace testing::texts;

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
  // 2147483647, and any larger number, which saturates to it; also with a stack as small as
  // /bin/cat runs on.
  struct largest_case {
    std::string number;
    long stack_kib;
  };
  const largest_case cases[] = {
      {"2147483647", 0}, {"99999999999999999999", 0}, {"2147483647", testing::small_stack_kib()}};
  for (const auto& lc : cases) {
    const program_run run =
        run_program({.input = lc.number + "\nn\n", .digest = true, .stack_kib = lc.stack_kib});
    const std::string name = lc.number + ", stack " + std::to_string(lc.stack_kib) + " KiB";
    EXPECT_EQ(exit_code(run), 0) << name << " (128 + n: ended by signal n)";
    expect_largest_listing(run.digest, name);
  }
}

TEST(Program, AnswersInFullInUnusualSurroundings) {
  // What the program writes in the usual surroundings: a file as standard input, a pipe as
  // standard output.
  const std::string input = "50\ny\n9999999\ny\n4\nn\n";
  const program_options usual{.input = input, .digest = true};
  const program_run reference = run_program(usual);
  ASSERT_EQ(exit_code(reference), 0);
  ASSERT_TRUE(reference.digest.head.starts_with(q + below_50));

  // A stack limit (ulimit -s), and standard input and output left non-blocking.
  struct surroundings {
    const char* name;
    long stack_kib;
    bool slow_nonblocking_pipes;
  };
  const surroundings cases[] = {{"a small stack", testing::small_stack_kib(), false},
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

}  // namespace
}  // namespace primelist
