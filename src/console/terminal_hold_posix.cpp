// The key wait's hold on the terminal, and the signals that may come while it holds it.
//
// Every signal whose default action ends the program gets a handler that gives the terminal's
// mode back first and then ends the program by that same signal, so that a shell still sees the
// signal in its status.
//
// The stop signals are not caught: they are blocked while the terminal is held, and one that
// comes stays pending, where the kernel itself settles a stop against a continue: a SIGCONT
// discards every pending stop signal, and a stop signal a pending SIGCONT. The wait sees a
// pending stop (on Linux, a signalfd() polls readable), gives the terminal back, and unblocks
// the stop signals: the pending one then stops the program by its default action, unless a
// continue has discarded it first, however late, even while the stop is under way. A stop that
// was caught and raised again would be a new stop signal, which would discard a continue that
// came after the first one and was still pending, and stop the program for good.
//
// A continue is noted by its handler, on a pipe that the wait polls, so that the wait can look
// at what a shell did while an uncatchable STOP held the program. So is the end of the program's
// parent (on Linux the kernel sends SIGCHLD for it, as PR_SET_PDEATHSIG asks), after its handler
// has given the mode back: whoever started the program no longer waits for it, a shell takes the
// terminal back at once (and bash keeps the mode it finds then as the one for its next command),
// and the wait ends. Each signal is listed below with why it is handled as it is.
//
// The mode is given back only while the terminal still has the wait's settings: a mode that
// another program set since (a shell at its prompt, a pager) is that program's, and left to it.
// From the background too, where the mode is the shell's to set once it has set its own: a
// shell that sets none (dash) finds it as it was. SIGTTOU is blocked then, so that the kernel
// lets the call through from the background, even when the process group is orphaned.
//
// Errors. A call whose failure changes what the wait may do is checked: the notes pipe, reading
// and setting the mode when the terminal is taken and after a continue (a wait that cannot set
// its mode gives up), and each handler's sigaction (only a handler that was put in place is taken
// away again). sigaction, pthread_sigmask and sigpending, given signals and arguments that are
// valid, cannot fail (their only errors, EINVAL and EFAULT, would be this file's mistakes), and
// are not checked. Giving the mode back is best effort: when tcsetattr or tcflush fails then, the
// terminal has gone or is no longer the program's, and nothing else could be done.
#include "console/terminal_hold_posix.hpp"

#include <fcntl.h>
#include <pthread.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/signalfd.h>
#endif

#include <algorithm>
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

// What the signal handlers below must reach, and so global state: the terminal, the mode to give
// back, the pipe on which the wait is told of a continue or of its parent's end, and that parent.
// Written only while the handled signals are blocked, so that a handler never sees it half done.
struct terminal_state {
  int fd = -1;
  termios saved{};                          // the mode to give back
  int notes = -1;                           // the write end of the pipe
  pid_t parent = 0;                         // the program's parent when the wait began
  volatile std::sig_atomic_t orphaned = 0;  // that parent has ended since
};
terminal_state terminal;

// Gives the terminal its saved mode back while it still has the wait's settings. Safe in a
// signal handler.
void give_back_if_still_raw() {
  termios now{};
  if (::tcgetattr(terminal.fd, &now) == 0 && has_raw_settings(now)) {
    ::tcsetattr(terminal.fd, TCSANOW, &terminal.saved);  // best effort: see the top of the file
  }
}

// Writes a note for the wait, which polls the pipe. Safe in a signal handler.
void write_note() {
  const int saved_errno = errno;
  const char note = 'N';
  (void)!::write(terminal.notes, &note, 1);  // non-blocking: a full pipe holds notes enough
  errno = saved_errno;
}

// The actions that the wait's handlers replace, to be put back when it ends, and which of them it
// replaced: the hold's, kept in static storage only because NSIG actions take about 10 KB, which
// the program could not spare on a small stack (ulimit -s 12). No handler reads them; one hold at
// a time writes them.
struct replaced_actions {
  std::array<struct sigaction, NSIG> previous{};
  std::array<bool, NSIG> installed{};
};
replaced_actions replaced;

// TERM, HUP, INT, ... while the terminal is held: give its mode back, then end by the same
// signal, so that whoever started the program sees it ended by that signal (status 128 + n in a
// shell). SIGTTOU is blocked in every handler, so giving the mode back never stops the program.
extern "C" void give_back_and_end(int signal) {
  give_back_if_still_raw();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal, &default_action, nullptr);
  sigset_t only{};
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  (void)::raise(signal);
}

// CONT: noted for the wait, which looks, outside any handler, at whether a shell set its own mode
// or took the terminal during a stop that no handler sees (STOP).
extern "C" void note_continue(int /*signal*/) { write_note(); }

// CHLD: sent for the end of the program's parent, and for the end of a child (a process
// substitution's program, started by the program's own process before it ran). When the parent
// has gone (the program has another one), the mode is given back at once, before a shell that
// takes the terminal back reads it, and the wait is told to end.
extern "C" void note_parent_end(int /*signal*/) {
  if (::getppid() != terminal.parent) {
    terminal.orphaned = 1;
    give_back_if_still_raw();
    write_note();
  }
}

// The catchable signals whose default action ends the program: each gets give_back_and_end.
// Those that were ignored when the wait began (nohup) stay ignored. The real-time signals, whose
// default action ends the program too, are added to these where the system has them. Not here:
// KILL, which cannot be caught (it leaves the terminal in the wait's mode, as it would any
// program's); STOP, which cannot be caught either (the continue after it is noted: see
// after_continue()); TSTP, TTIN and TTOU (stop_signals); CONT (noted); CHLD (the parent's end,
// noted); WINCH and URG, whose default action is to do nothing: a window resized, urgent data
// on a socket, neither of which the wait reads.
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

// The stop signals, blocked while the terminal is held; each stops the program, by its default
// action, once the terminal is given back. Those that were ignored or blocked when the wait began
// are left so.
constexpr std::array stop_signals = {
    SIGTSTP,  // kill -TSTP (Ctrl-Z is a key during the wait, not a signal)
    SIGTTIN,  // kill -TTIN; blocked, it is not raised by a read from the background, which fails
              // with EIO instead: the wait sees that it has lost the terminal
    SIGTTOU,  // kill -TTOU; blocked, it is not raised by setting the mode from the background,
              // which the wait never does (it looks first)
};

// Without a signalfd() (Linux's own, which could also fail for want of a descriptor) a pending
// stop signal wakes no poll(): the wait then looks for one this often.
constexpr int stop_look_ms = 50;
// A shell that takes the terminal back without stopping the program wakes no poll() either: the
// wait looks this often whether the program is still the terminal's foreground.
constexpr int foreground_look_ms = 100;

bool make_non_blocking(int fd) {
  return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0 &&
         ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// Puts back the actions that the wait's handlers replaced.
void restore_handlers() {
  for (int s = 1; s < NSIG; ++s) {
    const auto i = static_cast<std::size_t>(s);
    if (replaced.installed[i]) {
      ::sigaction(s, &replaced.previous[i], nullptr);
      replaced.installed[i] = false;
    }
  }
}

}  // namespace

terminal_hold::terminal_hold(int fd, pid_t parent) : fd_(fd), parent_(parent) {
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
  ::sigaddset(&handled_, SIGCONT);  // noted: a shell may have set its mode during a STOP
  ::sigaddset(&handled_, SIGCHLD);  // the parent's end: the mode back at once, and no more wait
  for (int s = 1; s < NSIG; ++s) {
    if (::sigismember(&handled_, s) == 1) {
      ::sigaction(s, nullptr, &replaced.previous[static_cast<std::size_t>(s)]);
    }
  }
  sigset_t blocked{};
  ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  ::sigemptyset(&stops_);
  for (const int s : stop_signals) {
    struct sigaction action {};
    ::sigaction(s, nullptr, &action);
    if (action.sa_handler != SIG_IGN && ::sigismember(&blocked, s) != 1) {
      ::sigaddset(&stops_, s);
    }
  }
#ifdef __linux__
  stops_fd_ = ::signalfd(-1, &stops_, SFD_NONBLOCK | SFD_CLOEXEC);
#endif
  // While the wait takes or gives back the terminal, the stop signals and SIGTTOU are blocked
  // too: a call that sets the mode then never stops the program (it stops only in
  // wait_for_foreground(), and as it lets the terminal go).
  blocked_while_changing_ = handled_;
  for (const int s : stop_signals) {
    ::sigaddset(&blocked_while_changing_, s);
  }
  const signals_blocked blocked_now(blocked_while_changing_);
  terminal.fd = fd;
  terminal.notes = notes_[1];
  terminal.parent = parent;
#ifdef __linux__
  ::prctl(PR_SET_PDEATHSIG, SIGCHLD);  // where it fails, the wait still looks for the parent
#endif
}

terminal_hold::~terminal_hold() {
  release(true);
  if (ready()) {
    if (stops_fd_ >= 0) {
      ::close(stops_fd_);
    }
    ::close(notes_[1]);
    ::close(notes_[0]);
  }
}

int terminal_hold::longest_poll_ms() const {
  return stops_fd_ >= 0 ? foreground_look_ms : std::min(stop_look_ms, foreground_look_ms);
}

bool terminal_hold::orphaned() const { return terminal.orphaned != 0 || ::getppid() != parent_; }

bool terminal_hold::take() {
  for (;;) {
    if (orphaned()) {
      return false;  // no one waits for the program any more
    }
    if (!wait_for_foreground(fd_)) {
      return false;
    }
    ::pthread_sigmask(SIG_BLOCK, &stops_, &unheld_mask_);
    const taking result = take_in_foreground();
    if (result == taking::taken) {
      return true;
    }
    ::pthread_sigmask(SIG_SETMASK, &unheld_mask_, nullptr);  // a stop that came acts now
    if (result == taking::failed) {
      return false;
    }
  }
}

// take()'s part once in the foreground, with the stop signals blocked: in the background again
// when a STOP and bg came in between.
terminal_hold::taking terminal_hold::take_in_foreground() {
  const signals_blocked blocked(blocked_while_changing_);
  if (!in_foreground(fd_)) {
    return taking::in_background;
  }
  termios now{};
  if (::tcgetattr(fd_, &now) != 0) {
    return taking::failed;
  }
  if (!saved_once_ || !has_raw_settings(now)) {
    terminal.saved = now;
    saved_once_ = true;
  }
  install_handlers();
  const termios raw = raw_mode(terminal.saved);
  if (::tcsetattr(fd_, TCSANOW, &raw) != 0) {
    restore_handlers();
    return taking::failed;
  }
  held_ = true;
  return taking::taken;
}

bool terminal_hold::lost() {
  if (!held_ || in_foreground(fd_) || ::tcgetpgrp(fd_) < 0) {
    return false;  // not held, still the foreground, or no terminal any more
  }
  release(false);
  return true;
}

bool terminal_hold::act_on_signals() {
  if (!held_) {
    return false;
  }
  if (orphaned()) {
    (void)continue_noted();  // empties the notes pipe
    release(false);          // and the next take() gives up
    return true;
  }
  if (stop_pending()) {
    release(false);  // the program stops as it unblocks the stop signals
    return true;
  }
  if (continue_noted()) {
    after_continue();
    return true;
  }
  return false;
}

bool terminal_hold::stop_pending() const {
  sigset_t pending{};
  ::sigpending(&pending);
  return std::ranges::any_of(stop_signals, [&](int s) {
    return ::sigismember(&stops_, s) == 1 && ::sigismember(&pending, s) == 1;
  });
}

// Empties the notes pipe: true when a continue had been noted.
bool terminal_hold::continue_noted() const {
  bool noted = false;
  std::array<char, 64> read_notes{};
  while (::read(notes_[0], read_notes.data(), read_notes.size()) > 0) {
    noted = true;
  }
  return noted;
}

// A continue while the terminal is held: perhaps after no stop at all, perhaps after a STOP,
// which no handler sees, during which a shell may have set its own mode or put the job in the
// background. In the foreground, a mode without the wait's settings is a shell's, set during a
// stop: it becomes the mode to give back, and the wait's mode is set again. In the background
// the terminal is not the wait's to touch: it lets it go as it is, and waits for the foreground
// again.
// When the wait's mode cannot be set again, the terminal is let go as the shell set it, and the
// next take() gives up as when the mode cannot be set at first.
void terminal_hold::after_continue() {
  {
    const signals_blocked blocked(blocked_while_changing_);
    termios now{};
    if (::tcgetattr(fd_, &now) != 0) {
      return;  // the read tells what became of the terminal
    }
    if (in_foreground(fd_)) {
      if (has_raw_settings(now)) {
        return;
      }
      terminal.saved = now;
      const termios raw = raw_mode(now);
      if (::tcsetattr(fd_, TCSANOW, &raw) == 0) {
        return;
      }
    }
  }
  release(false);  // outside the blocked section, which would block the stop signals again
}

// Lets the terminal go, when it is held, takes the handlers away and unblocks the stop signals
// (a pending one stops the program then). The terminal's saved mode is given back first while it
// still has the wait's settings; in the foreground, what is still queued on it is discarded
// before, with `flush` (in the background it is a shell's by now). Giving back is best effort
// (see the top of the file).
void terminal_hold::release(bool flush) {
  if (!held_) {
    return;
  }
  {
    const signals_blocked blocked(blocked_while_changing_);
    if (flush && in_foreground(fd_)) {
      ::tcflush(fd_, TCIFLUSH);
    }
    give_back_if_still_raw();
    restore_handlers();
    held_ = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &unheld_mask_, nullptr);
}

void terminal_hold::install_handlers() {
  for (int s = 1; s < NSIG; ++s) {
    const auto& previous = replaced.previous[static_cast<std::size_t>(s)];
    // A signal ignored when the wait began stays so, but for CHLD, which tells of the parent's
    // end whatever SIG_IGN a parent passed on.
    if (::sigismember(&handled_, s) != 1 || (previous.sa_handler == SIG_IGN && s != SIGCHLD)) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = s == SIGCONT   ? note_continue
                        : s == SIGCHLD ? note_parent_end
                                       : give_back_and_end;
    action.sa_mask = blocked_while_changing_;  // the handlers never interrupt each other, nor stop
    action.sa_flags = SA_RESTART;  // calls go on after a note (poll() returns, to read it)
    replaced.installed[static_cast<std::size_t>(s)] = ::sigaction(s, &action, nullptr) == 0;
  }
}

}  // namespace primelist
