// The key wait's hold on the terminal, and the signals that may come while it holds it. Every
// signal whose default action ends the program gets a handler that gives the terminal's mode back
// first and then ends the program by that same signal, so that a shell still sees the signal in
// its status. A stop (TSTP) and a continue (CONT) are only noted by their handlers, on a pipe that
// the wait polls: what they call for (giving the terminal back, stopping, taking it again) is
// done outside any handler, where it may block signals and stop. Each signal is listed below
// with why it is handled as it is.
#include "console/terminal_hold_posix.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "console/terminal_mode_posix.hpp"

namespace primelist {
namespace {

// Blocks the signals of `set`, on top of those blocked already, for as long as it lives.
class signals_blocked {
 public:
  explicit signals_blocked(const sigset_t& set) { ::pthread_sigmask(SIG_BLOCK, &set, &previous_); }
  signals_blocked(const signals_blocked&) = delete;
  signals_blocked& operator=(const signals_blocked&) = delete;
  ~signals_blocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_{};
};

// What the signal handlers below must reach, and so the one piece of global state: the terminal,
// the mode to give back, and the pipe on which they tell the wait of a stop or a continue.
// Written only while the handled signals are blocked, so that a handler never sees it half done.
struct terminal_state {
  int fd = -1;
  termios saved{};  // the mode to give back
  int notes = -1;   // the write end of the pipe
};
terminal_state terminal;

constexpr char stop_note = 'T';
constexpr char continue_note = 'C';

// TERM, HUP, INT, ... while the terminal is held: give its mode back, then end by the same
// signal, so that whoever started the program sees it ended by that signal (status 128 + n in a
// shell). Only in the foreground: in the background the mode is a shell's by now. SIGTTOU is
// blocked in every handler, so giving the mode back never stops the program.
extern "C" void give_back_and_end(int signal) {
  if (in_foreground(terminal.fd)) {
    ::tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal, &default_action, nullptr);
  sigset_t only{};
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  (void)::raise(signal);
}

// TSTP (kill -TSTP; Ctrl-Z is a key during the wait) and CONT: noted for the wait, which acts on
// them outside any handler, where nothing is blocked while it stops: it gives the terminal back
// and stops for a TSTP; after a continue it looks at whether a shell set its own mode during a
// stop that no handler sees (STOP). The notes keep their order: the last one counts.
extern "C" void note_for_the_wait(int signal) {
  const int saved_errno = errno;
  const char note = signal == SIGTSTP ? stop_note : continue_note;
  (void)!::write(terminal.notes, &note, 1);  // non-blocking: a full pipe holds notes enough
  errno = saved_errno;
}

// The catchable signals whose default action ends the program: each gets give_back_and_end.
// Those that were ignored when the wait began (nohup) stay ignored. The real-time signals, whose
// default action ends the program too, are added to these where the system has them. Not here:
// KILL, which cannot be caught (it leaves the terminal in the wait's mode, as it would any
// program's); STOP, which cannot be caught either (a continue after it is noted: see
// after_continue()); TSTP and CONT (noted); TTIN and TTOU, whose default action is a stop of its
// own (TTOU is blocked whenever the wait sets the mode, so that setting it never stops the
// program); CHLD, WINCH and URG, whose default action is to do nothing.
constexpr std::array ending_signals = {
    SIGHUP,   // the terminal hung up or its window closed (a hang-up also ends the reads)
    SIGINT,   // kill -INT (Ctrl-C is a key during the wait, not a signal)
    SIGQUIT,  // kill -QUIT (Ctrl-\ is a key too)
    SIGTERM,  // kill, timeout, a system shutting down
    // The faults: sent by kill, or raised by a fault of the program's own, which then still ends
    // by it, once the mode is given back.
    SIGILL,   // an illegal instruction
    SIGTRAP,  // a trace or breakpoint trap
    SIGABRT,  // abort()
    SIGBUS,   // a bus error
    SIGFPE,   // an arithmetic fault
    SIGSEGV,  // an invalid memory reference
    SIGSYS,   // a bad system call
    // Sent by others: no meaning of this program's own.
    SIGUSR1,    // a user's own signal
    SIGUSR2,    // and the other
    SIGPIPE,    // a write to a closed pipe (the wait writes nothing: only kill -PIPE)
    SIGALRM,    // a timer of real time (alarm, setitimer), set before exec
    SIGVTALRM,  // a timer of the program's own CPU time
    SIGPROF,    // a profiling timer
    SIGXCPU,    // the CPU time limit reached (ulimit -t)
    SIGXFSZ,    // the file size limit (ulimit -f)
#ifdef __linux__
    // Linux's own, which other POSIX systems lack (SIGSTKFLT, SIGPWR) or whose default action
    // there is to do nothing (SIGIO on the BSDs).
    SIGSTKFLT,  // a coprocessor's stack fault
    SIGIO,      // I/O possible on a descriptor set up for it (SIGPOLL)
    SIGPWR,     // a power failure
#endif
};

bool make_non_blocking(int fd) {
  return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0 &&
         ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

terminal_hold::terminal_hold(int fd) : fd_(fd) {
  std::array<int, 2> pipe_ends{};
  if (::pipe(pipe_ends.data()) != 0) {
    return;
  }
  notes_ = pipe_ends;
  if (!make_non_blocking(notes_[0]) || !make_non_blocking(notes_[1])) {
    ::close(notes_[1]);
    ::close(notes_[0]);
    notes_ = {-1, -1};
    return;
  }
  ::sigemptyset(&handled_);
  for (const int s : ending_signals) {
    ::sigaddset(&handled_, s);
  }
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
    ::sigaddset(&handled_, s);
  }
#endif
  ::sigaddset(&handled_, SIGTSTP);
  ::sigaddset(&handled_, SIGCONT);
  for (int s = 1; s < NSIG; ++s) {
    if (::sigismember(&handled_, s) == 1) {
      ::sigaction(s, nullptr, &previous_[static_cast<std::size_t>(s)]);
    }
  }
  // While the wait takes or gives back the terminal, SIGTTOU is blocked too: a call that sets
  // the mode then never stops the program (it stops only in wait_for_foreground()).
  taking_ = handled_;
  ::sigaddset(&taking_, SIGTTOU);
  ::sigemptyset(&stop_and_continue_);
  ::sigaddset(&stop_and_continue_, SIGTSTP);
  ::sigaddset(&stop_and_continue_, SIGCONT);
  const signals_blocked blocked(taking_);
  terminal.fd = fd;
  terminal.notes = notes_[1];
}

terminal_hold::~terminal_hold() {
  release(true);
  if (ready()) {
    ::close(notes_[1]);
    ::close(notes_[0]);
  }
}

bool terminal_hold::take() {
  for (;;) {
    if (!wait_for_foreground(fd_)) {
      return false;
    }
    const signals_blocked blocked(taking_);
    if (!in_foreground(fd_)) {
      continue;  // stopped by STOP and put in the background in between
    }
    termios now{};
    if (::tcgetattr(fd_, &now) != 0) {
      return false;
    }
    if (!saved_once_ || !has_raw_settings(now)) {
      terminal.saved = now;
      saved_once_ = true;
    }
    install_handlers();
    const termios raw = raw_mode(terminal.saved);
    if (::tcsetattr(fd_, TCSANOW, &raw) != 0) {
      restore_handlers();
      return false;
    }
    held_ = true;
    return true;
  }
}

bool terminal_hold::lost() {
  if (!held_ || in_foreground(fd_) || ::tcgetpgrp(fd_) < 0) {
    return false;  // not held, still the foreground, or no terminal any more
  }
  release(false);
  return true;
}

// A TSTP, last: stop as its default action would, with the terminal given back and none of the
// handlers in place (a signal that ends the program meanwhile ends it at once); the caller takes
// the terminal again once continued. A continue, last: see after_continue().
void terminal_hold::act_on_notes() {
  const char last = prepare_for_notes();  // a stop happens as it returns
  if (last == stop_note) {
    ::sigaction(SIGTSTP, &previous_[static_cast<std::size_t>(SIGTSTP)], nullptr);
  } else if (last == continue_note) {
    after_continue();
  }
}

// The notes written since the last look: the last one, or 0.
char terminal_hold::last_note() const {
  char last = 0;
  std::array<char, 64> notes{};
  for (ssize_t n = 0; (n = ::read(notes_[0], notes.data(), notes.size())) > 0;) {
    last = notes[static_cast<std::size_t>(n) - 1];
  }
  return last;
}

// Reads the notes with TSTP and CONT blocked, and gives the last of them (0 for none). For a
// stop, it also lets the terminal go and raises the TSTP, which stops the program when they are
// unblocked as it returns: TSTPs that come together stop it once, since those noted before are
// read here and those that come from here on join the one raised.
char terminal_hold::prepare_for_notes() {
  const signals_blocked blocked(stop_and_continue_);
  const char last = last_note();
  if (last != stop_note) {
    return last;
  }
  sigset_t pending{};
  ::sigpending(&pending);
  if (::sigismember(&pending, SIGCONT) == 1) {
    return continue_note;  // a continue came after the TSTP, and has already undone it
  }
  release(false);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(SIGTSTP, &default_action, nullptr);
  (void)::raise(SIGTSTP);
  return stop_note;
}

// A continue after no stop of the wait's own: perhaps none at all, perhaps a STOP, which no
// handler sees, during which a shell may have set its own mode or put the job in the
// background. In the foreground, a mode without the wait's settings is a shell's, set during a
// stop: it becomes the mode to give back, and the wait's mode is set again. In the background
// the terminal is not the wait's to touch: it lets it go as it is, and waits for the foreground
// again.
void terminal_hold::after_continue() {
  const signals_blocked blocked(taking_);
  termios now{};
  if (::tcgetattr(fd_, &now) != 0) {
    return;  // the read tells what became of the terminal
  }
  if (!in_foreground(fd_)) {
    release(false);
  } else if (!has_raw_settings(now)) {
    terminal.saved = now;
    const termios raw = raw_mode(now);
    ::tcsetattr(fd_, TCSANOW, &raw);
  }
}

// Lets the terminal go, when it is held, and takes the handlers away. In the foreground its saved
// mode is given back, after discarding what is still queued on it with `flush`; in the background
// both are a shell's by now, and left alone.
void terminal_hold::release(bool flush) {
  if (!held_) {
    return;
  }
  const signals_blocked blocked(taking_);
  if (in_foreground(fd_)) {
    if (flush) {
      ::tcflush(fd_, TCIFLUSH);
    }
    ::tcsetattr(fd_, TCSANOW, &terminal.saved);
  }
  restore_handlers();
  held_ = false;
}

void terminal_hold::install_handlers() {
  for (int s = 1; s < NSIG; ++s) {
    const auto& previous = previous_[static_cast<std::size_t>(s)];
    if (::sigismember(&handled_, s) != 1 || previous.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = s == SIGTSTP || s == SIGCONT ? note_for_the_wait : give_back_and_end;
    action.sa_mask = taking_;      // the handlers never interrupt each other, nor stop
    action.sa_flags = SA_RESTART;  // calls go on after a note (poll() returns, to read it)
    installed_[static_cast<std::size_t>(s)] = ::sigaction(s, &action, nullptr) == 0;
  }
}

void terminal_hold::restore_handlers() {
  for (int s = 1; s < NSIG; ++s) {
    if (installed_[static_cast<std::size_t>(s)]) {
      ::sigaction(s, &previous_[static_cast<std::size_t>(s)], nullptr);
      installed_[static_cast<std::size_t>(s)] = false;
    }
  }
}

}  // namespace primelist
