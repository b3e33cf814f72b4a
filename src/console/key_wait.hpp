#pragma once

namespace primelist {

// Waits for one key press on the controlling terminal (never standard input), with echo, line
// editing and signal keys off for the wait, and returns its code as decode_key() gives it. On a
// POSIX terminal it takes the terminal only as its foreground job: in the background it first
// stops until a shell brings it to the foreground, killable meanwhile, the terminal untouched
// (-1 at once when no shell can: an orphaned process group). What arrives in the same burst as
// the key (the rest of a paste) is read and discarded until the terminal has been quiet for a
// moment, then whatever is still queued. The terminal's previous mode is restored on every
// path: also when a signal ends the program during the wait (it then ends by that signal), and
// when a stop interrupts it (a continue takes the terminal again, in the foreground). Returns -1
// at once when there is no controlling terminal, /dev/tty is not a terminal, or its mode cannot
// be read or set, and -1 when it hangs up or fails.
int wait_for_key();

}  // namespace primelist
