#pragma once

namespace primelist {

// How long the rest of a key's escape sequence may take to arrive, in milliseconds.
constexpr int escape_sequence_wait_ms = 50;

// Waits for one key press on the controlling terminal (never standard input), with echo, line
// editing and signal keys off for the wait, and returns its code as decode_key() gives it. The
// terminal's previous mode is restored on every path. Returns -1 at once when there is no
// controlling terminal or its mode cannot be read or set, and -1 when it hangs up or fails.
int wait_for_key();

}  // namespace primelist
