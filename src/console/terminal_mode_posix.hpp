#pragma once

// The terminal's side of the POSIX key wait: the mode it sets for the wait, whether the program
// is a job that may take the terminal, and the wait for the terminal's foreground that comes
// before it reads or sets that mode.

#include <termios.h>

namespace primelist {

// `mode` turned into the wait's mode: every byte of a key arrives as it is typed, and nothing
// else happens (no echo, no line editing, no signal keys, no flow control).
termios raw_mode(termios mode);

// True when `mode` still has every setting of the wait's mode: whatever else has changed in it
// (another program's stty erase ^H), it is the wait's mode, never one to give back.
bool has_raw_settings(const termios& mode);

// True when the program's process group is the foreground of the terminal `fd`: the only time
// the terminal's mode and input are the wait's to touch. Safe in a signal handler.
bool in_foreground(int fd);

// True when the program was started as an asynchronous command (cmd &) of a shell without job
// control, a script's: such a shell starts it with SIGINT and SIGQUIT ignored, though it does not
// ignore them itself, and leaves it in its own process group, which is the terminal's
// foreground while the script runs there. Such a program is no foreground job, whatever the
// terminal says. (A job-control shell starts each job in a process group of its own, led by its
// first program, with these signals at their default; a wrapper that ignores both itself, and
// waits for the program, passes them on ignored, and the program is its job's.) Looked at before
// anything of the program's own is installed: what it inherited. On systems where the parent's
// signals cannot be looked at, the parent is taken to leave both at their default.
bool started_without_job_control();

// Waits until the program's process group is the foreground of the terminal `fd`, stopped (by
// SIGTTOU, as any job-control program) until a shell brings it there. False when it cannot come
// to the foreground: its process group is orphaned, or the terminal has no foreground group.
bool wait_for_foreground(int fd);

}  // namespace primelist
