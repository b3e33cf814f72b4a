#pragma once

// The final key wait, one file per platform behind this header: key_wait_posix.cpp over
// /dev/tty, key_wait_windows.cpp over the console's input.

#include "console/key_codes.hpp"

namespace primelist {

// What the caller has to do once the wait knows it has a terminal to wait on, before it touches
// it: run(context), which may take its time (a pager that shows the output quits first), and
// returns false when the wait must not go on.
struct before_key_wait {
  bool (*run)(void* context);
  void* context;
};

// Waits for one key press on the controlling terminal (never standard input), with echo, line
// editing and signal keys off for the wait, and returns its code as decode_key() gives it. Runs
// `before` first, once it knows it has a terminal to wait on (never when it does not wait). On a
// POSIX terminal it takes the terminal only as its foreground job: in the background it first
// stops until a shell brings it to the foreground, killable meanwhile, the terminal untouched
// (input_ended at once when no shell can: an orphaned process group). What arrives in the same
// burst as the key (the rest of a paste) is read and discarded until the terminal has been quiet
// for a moment, then whatever is still queued. The terminal's previous mode is restored on every
// path: also when a signal ends the program during the wait (it then ends by that signal), and
// when a stop (TSTP, TTIN, TTOU) interrupts it (a continue takes the terminal again, in the
// foreground). A terminal that a shell takes back without stopping the program is left as the
// shell has it, its mode and input untouched: the wait then waits for the foreground again, or
// returns input_ended when its process group is orphaned. The mode is given back only while the
// terminal still has the wait's settings: one another program set since is left to it. When the
// program's parent ends during the wait (no one waits for the program any more), the mode is
// given back at once and the wait returns input_ended. Returns input_ended at once when there is
// no controlling terminal, /dev/tty is not a terminal, the program is a script's asynchronous
// command (started with SIGINT and SIGQUIT ignored, in a process group it does not lead, by a
// parent that does not ignore both itself), `before` says not to wait, or the terminal's mode
// cannot be read or set, and input_ended when it hangs up or fails.
int wait_for_key(before_key_wait before);

}  // namespace primelist
