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

TEST(KeyWait, ASessionTypedAtTheTerminalShowsWhatTheREADMEShows) {
  const auto session = testing::type_session({{"ente rnumber :", "50"},
                                              {"continue(y/n):", "yes"},
                                              {"ente rnumber :", "9"},
                                              {"continue(y/n):", "n"}},
                                             "\x1b[15~");
  EXPECT_EQ(session.exit_code, 0);
  // The terminal shows line ends as \r\n, and echoes what is typed, but not the final key.
  EXPECT_EQ(session.screen,
            "ente rnumber :50\r\n\r\n47\r\n43\r\n41\r\n37\r\n31\r\n29\r\n23\r\n19\r\n17\r\n13\r\n11"
            "\r\ncontinue(y/n):yes\r\n"
            "ente rnumber :9\r\n\r\n7\r\n5\r\n3\r\ncontinue(y/n):n\r\n");
  EXPECT_EQ(session.after.c_lflag, session.before.c_lflag);
  EXPECT_EQ(session.after.c_iflag, session.before.c_iflag);
}

TEST(KeyWait, ATerminalThatHangsUpEndsTheWait) {
  const terminal_run run = run_on_terminal("n\n", "", true);
  EXPECT_TRUE(run.waited);
  EXPECT_EQ(run.exit_code, 0) << "(128 + n: ended by signal n)";
}

}  // namespace
}  // namespace primelist
