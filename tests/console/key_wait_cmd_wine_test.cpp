// The Windows build run at the prompt of wine's cmd, on wine's console in a pseudo-terminal, as a
// user of a console runs it: what the console still holds when the key that ends the wait has
// come (the rest of a paste) must not reach cmd, the next program to read the console.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/child_process.hpp"
#include "support/screen_text.hpp"
#include "support/terminal_job.hpp"

namespace primelist {
namespace {

TEST(WineCmd, WhatIsQueuedAfterTheKeyDoesNotReachTheNextProgram) {
  ASSERT_NE(testing::windows_program_for_cmd(), "") << "built without PRIMELIST_WINDOWS_PROGRAM";
  testing::terminal_job cmd({});  // cmd, with the terminal as its console
  ASSERT_TRUE(cmd.wait_until_shown(">")) << "no prompt from cmd\n" << cmd.screen();
  // Wine takes the terminal (no echo, no line editing) when cmd first reads; typed before, a line
  // would come to it edited by the terminal.
  ASSERT_TRUE(cmd.wait_until_raw());
  // cmd expands %OS% when it runs a line, so "Windows_NT" after a word shows that the line ran
  // (its echo as typed shows "%OS%").
  cmd.type(testing::windows_program_for_cmd() + " & echo ended%OS%\r");
  for (const auto& [prompt, answer] : {std::pair{"rnumber", "50"}, {"continue(y/n):", "n"}}) {
    ASSERT_TRUE(cmd.wait_until_shown(prompt)) << prompt << " not shown\n" << cmd.screen();
    cmd.type(std::string(answer) + "\r");
  }
  // The program waits for its key; a paste gives it one, and a command line behind it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  cmd.type("qecho leaked%OS%\r");
  ASSERT_TRUE(cmd.wait_until_shown("endedWindows_NT")) << "the program did not end\n"
                                                       << cmd.screen();
  // cmd reads the console again: what is typed now reaches it.
  cmd.type("echo after%OS%\r");
  ASSERT_TRUE(cmd.wait_until_shown("afterWindows_NT")) << cmd.screen();
  cmd.type("exit\r");
  EXPECT_EQ(cmd.finish(), 0);
  const std::string text = testing::text_of(cmd.screen());
  EXPECT_EQ(text.find("leaked"), std::string::npos) << "the paste's rest reached cmd: " << text;
}

}  // namespace
}  // namespace primelist
