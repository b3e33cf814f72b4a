#pragma once

namespace primelist {

// Waits for one key press on the controlling terminal (never standard input), with echo, line
// editing and signal keys off for the wait, and returns its code as decode_key() gives it.
// Whatever else is queued on the terminal when the key has come is discarded. The terminal's
// previous mode is restored on every path: also when a signal ends the program during the wait
// (it then ends by that signal), and when a stop interrupts it (a continue takes the terminal
// again). Returns -1 at once when there is no controlling terminal or its mode cannot be read or
// set, and -1 when it hangs up or fails.
int wait_for_key();

}  // namespace primelist
