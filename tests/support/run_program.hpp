#pragma once

// Runs the built program as a child process, the way a user or a script would.

#include <termios.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace primelist::testing {

struct program_run {
  std::string out;    // standard output, when it was captured
  std::string err;    // standard error: the program must never write to it
  int status = 0;     // as waitpid gives it
  long peak_kib = 0;  // peak resident memory
};

struct program_options {
  std::optional<std::string> input;  // standard input's content; nothing: it is closed
  std::string output_path;           // where standard output goes; empty: captured
  // Captured output is read up to this many bytes, then the pipe is closed, as `head` does.
  std::size_t read_limit = static_cast<std::size_t>(-1);
  bool ignore_sigpipe = false;  // the program starts with SIGPIPE ignored
};

// Runs the program in a new session without a controlling terminal.
program_run run_program(const program_options& options);

struct terminal_run {
  int exit_code = -1;      // or 128 + the signal that ended it
  bool waited = false;     // it was still running, in raw mode, before the key was typed
  termios before{};        // the terminal's mode before the program started
  termios after{};         // and after it ended
  int left_in_queue = -1;  // bytes left unread in the terminal's input (FIONREAD)
  std::string shown;       // what appeared on the terminal's screen
};

// Runs the program with a new pseudo-terminal as its controlling terminal and `input` as its
// standard input, waits until it has put the terminal into raw mode, types `key` (or, with
// `hang_up`, closes the terminal instead) and waits for it to end. Like a shell, a parent process
// leads the terminal's session, and the program runs in its foreground.
terminal_run run_on_terminal(const std::string& input, const std::string& key,
                             bool hang_up = false);

struct typed_session {
  int exit_code = -1;  // or 128 + the signal that ended it
  std::string screen;  // everything the terminal showed, echo included
  termios before{};
  termios after{};
};

// Runs the program with a new pseudo-terminal as its controlling terminal, standard input and
// output, as a user at a terminal does: answers each of `lines` (typed with Enter) once the text
// before it has appeared, then types `key` once the program waits for it.
typed_session type_session(const std::vector<std::pair<std::string, std::string>>& lines,
                           const std::string& key);

}  // namespace primelist::testing
