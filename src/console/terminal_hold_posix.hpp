#pragma once

// The POSIX key wait's hold on the terminal: while it holds it, the terminal is in the wait's
// mode, the handlers of the signals that may end the program meanwhile are in place, and the
// stop signals are blocked, so that every path out of the wait (a key, a signal that ends the
// program, a stop, the end of the program's parent) gives the terminal's mode back first, while
// the terminal still has the wait's settings.

#include <sys/types.h>

#include <array>
#include <csignal>

namespace primelist {

class terminal_hold {
 public:
  // For the terminal `fd` (open, non-blocking), in a program whose parent was `parent` when the
  // wait began. Makes the notes pipe on which the handlers of SIGCONT and SIGCHLD tell the wait
  // of a continue and of that parent's end; ready() says whether it could.
  terminal_hold(int fd, pid_t parent);
  terminal_hold(const terminal_hold&) = delete;
  terminal_hold& operator=(const terminal_hold&) = delete;
  // In the foreground, whatever is still queued on the terminal is discarded, then its mode is
  // given back; a signal that came meanwhile takes its previous course once the handlers are
  // gone (a stop stops the program then).
  ~terminal_hold();

  [[nodiscard]] bool ready() const { return notes_[0] >= 0; }
  [[nodiscard]] bool held() const { return held_; }

  // What the wait polls for, besides the terminal, to call act_on_signals(): descriptors that
  // become readable when a continue has been noted and when a stop signal is pending (-1 where
  // the system has no such descriptor), and how long it may poll without looking (-1: as long as
  // it likes).
  [[nodiscard]] int notes() const { return notes_[0]; }
  [[nodiscard]] int stops() const { return stops_fd_; }
  [[nodiscard]] int longest_poll_ms() const;

  // Waits to be in the foreground, then puts the handlers in place, blocks the stop signals and
  // puts the terminal in the wait's mode. The mode it has then is saved as the one to give back:
  // always the first time, and later (after a stop) unless it still has the wait's settings.
  // False when the terminal cannot be had: the program's parent has ended (no one waits for the
  // program), the job cannot come to the foreground, or the mode cannot be read or set.
  bool take();

  // True when the terminal is held but the program is no longer its foreground: a shell took it
  // back without stopping the program (the script that started it with & has ended, and its
  // process group is orphaned; or another job was given the terminal). The terminal is then let
  // go, its input the shell's, its saved mode given back only while it still has the wait's
  // settings (a shell that sets none of its own finds it as it was); take() it again (which
  // waits for the foreground, or fails when the program can never have it again).
  bool lost();

  // Acts on the stop signals, continues and the parent's end that came since the last look. A
  // stop: the terminal is let go and the program stops, as the signal's default action stops
  // it, unless a continue has undone the stop first; take() it again either way. A continue: the
  // terminal is held still, or let go when the program was put in the background meanwhile. The
  // parent's end: the terminal is let go, and take() fails. False when none came.
  bool act_on_signals();

 private:
  enum class taking { taken, failed, in_background };
  taking take_in_foreground();
  [[nodiscard]] bool orphaned() const;
  [[nodiscard]] bool stop_pending() const;
  [[nodiscard]] bool continue_noted() const;
  void after_continue();
  void release(bool flush);
  void install_handlers();

  int fd_;
  pid_t parent_;
  std::array<int, 2> notes_{-1, -1};   // the pipe: its read end, its write end
  int stops_fd_ = -1;                  // readable while a stop signal is pending
  sigset_t handled_{};                 // the signals that get a handler
  sigset_t stops_{};                   // the stop signals blocked while the terminal is held
  sigset_t blocked_while_changing_{};  // blocked while the terminal is taken or given back
  sigset_t unheld_mask_{};             // the signal mask before the terminal was taken
  // The actions the handlers replace are kept in static storage (terminal_hold_posix.cpp), not
  // here: one hold at a time.
  bool held_ = false;
  bool saved_once_ = false;
};

}  // namespace primelist
