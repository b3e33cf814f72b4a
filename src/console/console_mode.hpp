#pragma once

// The Windows key wait's console input mode, as a pure function of the mode the console has, so
// that it is built and tested on every platform. The flags' values are those of <windows.h>
// (ENABLE_PROCESSED_INPUT, ...), which the Windows key wait checks them against.

#include <cstdint>

namespace primelist {

constexpr std::uint32_t console_processed_input = 0x0001;  // Ctrl-C raises a console event
constexpr std::uint32_t console_line_input = 0x0002;       // a read waits for Enter
constexpr std::uint32_t console_echo_input = 0x0004;       // what is typed appears

// The mode for the key wait, from the console's `mode`: every key arrives as an event as it is
// pressed, and nothing else happens; every other setting (mouse, window and insert events, quick
// edit, virtual-terminal input, ...) is kept, and given back with the rest.
constexpr std::uint32_t key_wait_console_mode(std::uint32_t mode) {
  return mode & ~(console_line_input           // no waiting for Enter
                  | console_echo_input         // the key does not appear
                  | console_processed_input);  // Ctrl-C is a key, not a signal
}

}  // namespace primelist
