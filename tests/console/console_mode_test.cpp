/*
 * Checks key_wait_console_mode, which turns a console input mode into the one used while waiting
 * for a key, against a table of modes with hand-written results. Nothing here touches a real
 * console: flags go in and come out as plain integers.
 */
#include "console/console_mode.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace primelist {
namespace {

// Console input mode flags, as <windows.h> names them (ENABLE_PROCESSED_INPUT, ...).
constexpr std::uint32_t processed = 0x1, line = 0x2, echo = 0x4, window = 0x8, mouse = 0x10,
                        insert = 0x20, quick_edit = 0x40, extended_flags = 0x80,
                        auto_position = 0x100, virtual_terminal = 0x200;

TEST(ConsoleMode, TheWaitsModeTurnsOffProcessedInputLineInputAndEchoAndKeepsTheRest) {
  struct mode_case {
    const char* name;
    std::uint32_t mode;
    std::uint32_t wait_mode;
  };
  // The first row is 0x1F7 in and 0x1F0 out: only the low three bits go. The last two rows have
  // none of those bits set, so a version that toggled them instead of clearing them would fail
  // there.
  const mode_case cases[] = {
      {"a new console's",
       processed | line | echo | mouse | insert | quick_edit | extended_flags | auto_position,
       mouse | insert | quick_edit | extended_flags | auto_position},
      {"every flag",
       processed | line | echo | window | mouse | insert | quick_edit | extended_flags |
           auto_position | virtual_terminal,
       window | mouse | insert | quick_edit | extended_flags | auto_position | virtual_terminal},
      {"Ctrl-C processing alone", processed, 0},
      {"already without the three", window | virtual_terminal, window | virtual_terminal},
      {"none", 0, 0},
  };
  for (const auto& mc : cases) {
    EXPECT_EQ(key_wait_console_mode(mc.mode), mc.wait_mode) << mc.name;
  }
}

}  // namespace
}  // namespace primelist
