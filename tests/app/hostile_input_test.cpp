// The built program against input and output meant to break it: huge words and numbers (memory
// must stay flat), and output that fails or goes away.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <string>

#include "support/child_process.hpp"
#include "support/one_shot_run.hpp"
#include "support/texts.hpp"

namespace primelist {
namespace {

using testing::program_options;
using testing::program_run;
using testing::run_program;

using namespace testing::texts;
constexpr std::size_t mib = std::size_t{1} << 20;
// Allowance over the query 50's peak memory: far below any of the inputs' sizes.
constexpr long flat_kib = 2048;

struct hostile_case {
  const char* name;
  std::string input;
  std::string output;
};

TEST(HostileInput, HugeWordsAndNumbersAreReadInFlatMemory) {
  const program_run baseline = run_program({.input = "50\nn\n"});
  ASSERT_EQ(baseline.out, q + below_50 + c);
  const hostile_case cases[] = {
      {"a 64 MiB answer word", "50\ny" + std::string(64 * mib, 'x') + "\n4\nn\n",
       q + below_50 + c + q + "\n3" + c},
      {"a number with 16 Mi leading zeros", std::string(16 * mib, '0') + "50\nn\n",
       q + below_50 + c},
      {"a negative number of 16 Mi digits", "-" + std::string(16 * mib, '9') + "\nn\n", q + c},
  };
  for (const auto& hc : cases) {
    const program_run run = run_program({.input = hc.input});
    EXPECT_EQ(run.out, hc.output) << hc.name;
    EXPECT_EQ(run.err, "") << hc.name;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << hc.name;
    EXPECT_LE(run.peak_kib, baseline.peak_kib + flat_kib) << hc.name;
  }
}

TEST(HostileInput, ANumberOf16MiDigitsSaturatesToTheLargestQuery) {
  const program_run baseline = run_program({.input = "50\nn\n"});
  const program_run run =
      run_program({.input = std::string(16 * mib, '9') + "\nn\n", .digest = true});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  EXPECT_EQ(run.digest.size, q.size() + 54250030 * std::size_t{11} + c.size());
  EXPECT_EQ(run.digest.hash, testing::largest_listing_hash);
  EXPECT_LE(run.peak_kib, baseline.peak_kib + flat_kib);
}

TEST(HostileInput, AReaderThatGoesAwayEndsTheLargestQuery) {
  const std::string largest = "2147483647\nn\n";
  // As in `primelist | head -c 1M`: SIGPIPE's default action ends the program.
  program_options options{.input = largest, .read_limit = mib};
  const program_run killed = run_program(options);
  EXPECT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGPIPE);
  // With SIGPIPE ignored the failed write stops the listing, and the failure is reported.
  if (testing::program_is_emulated()) {
    GTEST_SKIP() << "qemu-user does not keep SIGPIPE ignored for the program it runs";
  }
  options.ignore_sigpipe = true;
  const program_run failed = run_program(options);
  EXPECT_TRUE(WIFEXITED(failed.status) && WEXITSTATUS(failed.status) == 1);
  EXPECT_EQ(failed.err, "");
}

}  // namespace
}  // namespace primelist
