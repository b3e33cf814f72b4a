#pragma once

// The POSIX key wait's hold on the terminal: while it holds it, the terminal is in the wait's
// mode and the handlers of the signals that may come meanwhile are in place, so that every path
// out of the wait (a key, a signal that ends the program, a stop) gives the terminal's mode back.

#include <array>
#include <csignal>

namespace primelist {

class terminal_hold {
 public:
  // For the terminal `fd` (open, non-blocking). Makes the notes pipe on which the handlers tell
  // the wait of a stop or a continue; ready() says whether it could.
  explicit terminal_hold(int fd);
  terminal_hold(const terminal_hold&) = delete;
  terminal_hold& operator=(const terminal_hold&) = delete;
  // In the foreground, whatever is still queued on the terminal is discarded, then its mode is
  // given back; a signal that came meanwhile takes its previous course once the handlers are
  // gone.
  ~terminal_hold();

  [[nodiscard]] bool ready() const { return notes_[0] >= 0; }
  [[nodiscard]] bool held() const { return held_; }
  // The descriptor that becomes readable when a note has come: act_on_notes() then.
  [[nodiscard]] int notes() const { return notes_[0]; }

  // Waits to be in the foreground, then puts the handlers in place and the terminal in the
  // wait's mode. The mode it has then is saved as the one to give back: always the first time,
  // and later (after a stop) unless it still has the wait's settings. False when the terminal
  // cannot be had: the job cannot come to the foreground, or the mode cannot be read or set.
  bool take();

  // True when the terminal is held but the program is no longer its foreground: a shell took it
  // back without stopping the program (the script that started it with & has ended, and its
  // process group is orphaned; or another job was given the terminal). The terminal is then let
  // go untouched, its input and its mode the shell's; take() it again (which waits for the
  // foreground, or fails when the program can never have it again).
  bool lost();

  // Acts on the notes of stops and continues that have come: after a stop, the terminal is no
  // longer held (take() it again); after a continue, it is held still, or let go when the
  // program was put in the background meanwhile.
  void act_on_notes();

 private:
  [[nodiscard]] char last_note() const;
  char prepare_for_notes();
  void after_continue();
  void release(bool flush);
  void install_handlers();
  void restore_handlers();

  int fd_;
  std::array<int, 2> notes_{-1, -1};  // the pipe: its read end, its write end
  sigset_t handled_{};
  sigset_t taking_{};
  sigset_t stop_and_continue_{};
  std::array<struct sigaction, NSIG> previous_{};
  std::array<bool, NSIG> installed_{};
  bool held_ = false;
  bool saved_once_ = false;
};

}  // namespace primelist
