// The key wait on a real pseudo-terminal, with the program run as a shell runs a job: in its own
// process group, in the terminal's foreground, under a session leader.

#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <string>
#include <thread>

#include "support/run_program.hpp"

namespace primelist {
namespace {

using testing::same_mode;
using testing::terminal_job;

const testing::terminal_options input_from_file{"50\nn\n"};

struct key_case {
  const char* name;
  std::string bytes;
};

TEST(KeyWait, WaitsForOneKeyAndLeavesTheTerminalAsItWas) {
  const key_case cases[] = {
      {"F5", "\x1b[15~"},
      {"letter", "q"},
      {"Enter", "\r"},
      {"Ctrl-C", "\x03"},
      {"Ctrl-Z", "\x1a"},
      {"Ctrl-S", "\x13"},
      {"Up", "\x1b[A"},
      {"Ctrl+Up", "\x1b[1;5A"},
      {"F1", "\x1bOP"},
      {"Escape", "\x1b"},
      {"euro sign", "\xe2\x82\xac"},
      // Bursts whose every byte must be taken or discarded: none may reach the shell.
      {"a paste", "x touch f\r"},
      {"Alt+Up", "\x1b\x1b[A"},
      {"Shift+F1, SS3 with a parameter", "\x1bO2P"},
      {"X10 mouse report", "\x1b[M !!"},
  };
  for (const auto& kc : cases) {
    terminal_job job(input_from_file);
    ASSERT_TRUE(job.wait_until_raw()) << kc.name << ": did not wait for the key";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(job.ended()) << kc.name << ": ended without a key";
    job.type(kc.bytes);
    EXPECT_EQ(job.finish(), 0) << kc.name << " (128 + n: ended by signal n)";
    EXPECT_TRUE(same_mode(job.mode(), job.before)) << kc.name;
    EXPECT_EQ(job.queued(), 0) << kc.name << ": bytes left for the shell";
    EXPECT_EQ(job.screen(), "") << kc.name << ": the key was echoed";
  }
}

TEST(KeyWait, ASessionTypedAtTheTerminalShowsWhatTheREADMEShows) {
  terminal_job job({});
  for (const auto& [prompt, answer] : {std::pair{"ente rnumber :", "50"},
                                       {"continue(y/n):", "yes"},
                                       {"ente rnumber :", "9"},
                                       {"continue(y/n):", "n"}}) {
    EXPECT_TRUE(job.wait_until_shown(prompt)) << prompt << ": not shown while it waits";
    job.type(std::string(answer) + "\r");  // Enter
  }
  ASSERT_TRUE(job.wait_until_raw());
  job.type("\x1b[15~");
  EXPECT_EQ(job.finish(), 0);
  // The terminal shows line ends as \r\n, and echoes what is typed, but not the final key.
  EXPECT_EQ(job.screen(),
            "ente rnumber :50\r\n\r\n47\r\n43\r\n41\r\n37\r\n31\r\n29\r\n23\r\n19\r\n17\r\n13\r\n11"
            "\r\ncontinue(y/n):yes\r\n"
            "ente rnumber :9\r\n\r\n7\r\n5\r\n3\r\ncontinue(y/n):n\r\n");
  EXPECT_TRUE(same_mode(job.mode(), job.before));
}

TEST(KeyWait, ATerminalThatHangsUpEndsTheWait) {
  terminal_job job(input_from_file);
  ASSERT_TRUE(job.wait_until_raw());
  job.hang_up();
  EXPECT_EQ(job.finish(), 0) << "(128 + n: ended by signal n)";
}

TEST(KeyWait, ASignalDuringTheWaitEndsItByThatSignalWithTheTerminalGivenBack) {
  if (testing::program_is_emulated()) {
    GTEST_SKIP() << "qemu-user crashes a program that takes a signal during a blocking read";
  }
  for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,
                      SIGVTALRM, SIGRTMIN}) {
    terminal_job job(input_from_file);
    ASSERT_TRUE(job.wait_until_raw()) << s;
    job.signal(s);
    EXPECT_EQ(job.finish(), 128 + s) << "signal " << s;
    EXPECT_TRUE(same_mode(job.mode(), job.before)) << "signal " << s;
  }
}

TEST(KeyWait, ASignalIgnoredWhenTheWaitBeginsStaysIgnored) {
  // As under nohup: the hang-up signal changes nothing, and the key still ends the wait.
  terminal_job job({"50\nn\n", SIGHUP});
  ASSERT_TRUE(job.wait_until_raw());
  job.signal(SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(job.ended());
  job.type("q");
  EXPECT_EQ(job.finish(), 0);
  EXPECT_TRUE(same_mode(job.mode(), job.before));
}

TEST(KeyWait, AStopGivesTheTerminalBackAndAContinueTakesItAgain) {
  // TSTP: the program gives the terminal back itself. STOP cannot be caught: the shell puts its
  // own mode back, and the continue must take the terminal again all the same.
  if (testing::program_is_emulated()) {
    GTEST_SKIP() << "qemu-user crashes a program that takes a signal during a blocking read";
  }
  for (const int stop : {SIGTSTP, SIGSTOP}) {
    terminal_job job(input_from_file);
    ASSERT_TRUE(job.wait_until_raw()) << stop;
    job.signal(stop);
    ASSERT_TRUE(job.wait_until_stopped()) << stop;
    if (stop == SIGSTOP) {
      job.set_mode(job.before);
    }
    EXPECT_TRUE(same_mode(job.mode(), job.before)) << "stopped by " << stop;
    job.signal(SIGCONT);
    ASSERT_TRUE(job.wait_until_raw()) << "continued after " << stop;
    EXPECT_FALSE(job.ended());
    job.type("\x03");  // Ctrl-C: a key again, not a signal
    EXPECT_EQ(job.finish(), 0) << stop;
    EXPECT_TRUE(same_mode(job.mode(), job.before)) << stop;
    EXPECT_EQ(job.screen(), "") << stop << ": the key was echoed";
  }
}

}  // namespace
}  // namespace primelist
