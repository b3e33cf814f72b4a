// The key wait on a Windows console: the console's input (CONIN$, not standard input) with line
// input, echo and Ctrl-C processing off, read as key events; its mode is given back on every
// path, also when the console is closed or Ctrl-Break ends the program during the wait.
#include <windows.h>

#include "console/console_mode.hpp"
#include "console/key_events.hpp"
#include "console/key_wait.hpp"

namespace primelist {
namespace {

static_assert(console_processed_input == ENABLE_PROCESSED_INPUT);
static_assert(console_line_input == ENABLE_LINE_INPUT);
static_assert(console_echo_input == ENABLE_ECHO_INPUT);

// What the console control handler must reach, and so the one piece of global state: the
// console's input and the mode to give back.
struct console_state {
  HANDLE input = INVALID_HANDLE_VALUE;
  DWORD saved_mode = 0;
};
console_state console;

// Ctrl-Break, a closed console window, a logoff or a shutdown during the wait: give the mode back,
// and let the next handler (the default one ends the program) take the event.
BOOL WINAPI give_back_mode(DWORD /*event*/) {
  ::SetConsoleMode(console.input, console.saved_mode);
  return FALSE;
}

// The console's next input event, for the decoder; `context` is unused.
bool read_console_event(void* /*context*/, key_event& event) {
  INPUT_RECORD record{};
  DWORD read = 0;
  if (::ReadConsoleInputW(console.input, &record, 1, &read) == 0 || read != 1) {
    return false;
  }
  if (record.EventType != KEY_EVENT) {
    event = key_event{false, false, 0, 0};
    return true;
  }
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  event = key_event{true, key.bKeyDown != 0, key.wVirtualKeyCode,
                    static_cast<char16_t>(key.uChar.UnicodeChar)};
  return true;
}

}  // namespace

int wait_for_key(before_key_wait before) {
  console.input =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (console.input == INVALID_HANDLE_VALUE) {
    return input_ended;  // no console
  }
  if (!before.run(before.context)) {
    ::CloseHandle(console.input);
    console.input = INVALID_HANDLE_VALUE;
    return input_ended;
  }
  int code = input_ended;
  if (::GetConsoleMode(console.input, &console.saved_mode) != 0 &&
      ::SetConsoleCtrlHandler(give_back_mode, TRUE) != 0) {
    if (::SetConsoleMode(console.input, key_wait_console_mode(console.saved_mode)) != 0) {
      code = decode_key_events({read_console_event, nullptr});
      ::FlushConsoleInputBuffer(console.input);  // what else is queued: the rest of a paste
    }
    ::SetConsoleMode(console.input, console.saved_mode);
    ::SetConsoleCtrlHandler(give_back_mode, FALSE);
  }
  ::CloseHandle(console.input);
  console.input = INVALID_HANDLE_VALUE;
  return code;
}

}  // namespace primelist
