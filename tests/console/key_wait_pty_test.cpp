// The key wait on a real pseudo-terminal: the program's controlling terminal, while its standard
// input comes from a file.

#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "support/run_program.hpp"

namespace primelist {
namespace {

using testing::run_on_terminal;
using testing::terminal_run;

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
  };
  constexpr tcflag_t kept = ECHO | ICANON | ISIG | IEXTEN;
  for (const auto& kc : cases) {
    const terminal_run run = run_on_terminal("50\nn\n", kc.bytes);
    EXPECT_TRUE(run.waited) << kc.name << ": did not wait for the key";
    EXPECT_EQ(run.exit_code, 0) << kc.name << " (128 + n: ended by signal n)";
    EXPECT_EQ(run.after.c_lflag & kept, run.before.c_lflag & kept) << kc.name;
    EXPECT_EQ(run.after.c_iflag, run.before.c_iflag) << kc.name;
    EXPECT_EQ(run.after.c_cc[VMIN], run.before.c_cc[VMIN]) << kc.name;
    EXPECT_EQ(run.left_in_queue, 0) << kc.name << ": bytes left for the shell";
    EXPECT_EQ(run.shown, "") << kc.name << ": the key was echoed";
  }
}

TEST(KeyWait, ATerminalThatHangsUpEndsTheWait) {
  const terminal_run run = run_on_terminal("n\n", "", true);
  EXPECT_TRUE(run.waited);
  EXPECT_EQ(run.exit_code, 0) << "(128 + n: ended by signal n)";
}

}  // namespace
}  // namespace primelist
