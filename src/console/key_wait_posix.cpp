// The key wait on a POSIX terminal: /dev/tty in raw mode while the program is the terminal's
// foreground job, given back on every path, including the signals that end or stop the program
// while it waits.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "console/key_decoder.hpp"
#include "console/key_wait.hpp"

namespace primelist {
namespace {

using clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a key's sequence (an escape sequence, a UTF-8 character) may pause between its bytes:
// long enough for one that crosses a slow ssh link in pieces, short enough that Escape alone
// (and Alt+Escape, ESC ESC) ends the wait soon after.
constexpr milliseconds sequence_pause{500};
// After the key, what follows it in the same burst (the rest of a paste, however large, and
// however the terminal splits it) is read and discarded until the terminal has been quiet this
// long...
constexpr milliseconds burst_quiet{50};
// ...but the key's sequence and its burst end this long after the key's first byte at the
// latest, so that a key held down does not keep the program alive.
constexpr milliseconds burst_limit{2000};

// Closes a descriptor when it goes out of scope.
class descriptor_guard {
 public:
  explicit descriptor_guard(int fd) : fd_(fd) {}
  descriptor_guard(const descriptor_guard&) = delete;
  descriptor_guard& operator=(const descriptor_guard&) = delete;
  ~descriptor_guard() { ::close(fd_); }

 private:
  int fd_;
};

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

// The mode for the wait: every byte of a key arrives as it is typed, and nothing else happens.
termios raw_mode(termios mode) {
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO        // the key does not appear on the screen
                                         | ICANON    // no line editing, no waiting for Enter
                                         | ISIG      // Ctrl-C, Ctrl-Z, Ctrl-\ are keys, not signals
                                         | IEXTEN);  // Ctrl-V does not swallow the next key
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL       // Enter gives 13 as the terminal sends it
                                         | INLCR     // nor is a 10 turned into 13
                                         | IGNCR     // nor a 13 dropped
                                         | IXON      // Ctrl-S and Ctrl-Q are keys, not flow control
                                         | ISTRIP    // all 8 bits, for UTF-8
                                         | BRKINT);  // a break does not raise SIGINT
  mode.c_cc[VMIN] = 1;                               // a read returns as soon as one byte has come
  mode.c_cc[VTIME] = 0;                              // and waits for it without a time limit
  return mode;
}

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// True when `mode` still has every setting of the wait's mode: whatever else has changed in it
// (another program's stty erase ^H), it is the wait's mode, never one to give back.
bool has_raw_settings(const termios& mode) { return same_mode(mode, raw_mode(mode)); }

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

// TERM, HUP, INT, ... while the terminal is in the wait's mode: give it back, then end by the
// same signal, so that whoever started the program sees it ended by that signal (status 128 + n
// in a shell). SIGTTOU is blocked in every handler, so giving the mode back never stops the
// program, not even in the background.
extern "C" void give_back_and_end(int signal) {
  ::tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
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

// Catchable signals whose default action ends the program. Those that were ignored when the wait
// began (nohup) stay ignored.
constexpr std::array ending_signals = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef __linux__
    SIGSTKFLT, SIGIO,   SIGPWR,
#endif
};

// Waits until the program's process group is the terminal's foreground, as a job-control program
// does before it reads or sets the terminal's mode. Started in the background
// (primelist < answers &), or put there by bg after a stop, it stops ("Stopped (tty output)", a
// shell says) until a shell brings it to the foreground: tcflow() from the background raises
// SIGTTOU, which stops the whole job, and the kernel repeats the call once it is continued; in
// the foreground it only resumes output that tcflow() suspended, which nothing did. None of the
// wait's handlers is in place and nothing is blocked meanwhile: a signal that ends the program
// ends it, stopped or not, with the terminal as it was. False when it cannot come to the
// foreground: its process group is orphaned (EIO: no shell is left to continue it), or the
// terminal has no foreground group.
bool wait_for_foreground(int fd) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  struct sigaction previous {};
  ::sigaction(SIGTTOU, &default_action, &previous);  // ignored or blocked, it would not stop
  sigset_t only{};
  ::sigemptyset(&only);
  ::sigaddset(&only, SIGTTOU);
  sigset_t previous_mask{};
  ::pthread_sigmask(SIG_UNBLOCK, &only, &previous_mask);
  bool foreground = false;
  for (;;) {
    if (::tcgetpgrp(fd) == ::getpgrp()) {
      foreground = true;
      break;
    }
    // The program has one thread: tcflow()'s race with other threads cannot happen.
    if (::tcflow(fd, TCOON) == 0) {  // NOLINT(concurrency-mt-unsafe)
      foreground = ::tcgetpgrp(fd) == ::getpgrp();
      break;
    }
    if (errno != EINTR) {
      break;
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  ::sigaction(SIGTTOU, &previous, nullptr);
  return foreground;
}

// The wait's hold on the terminal. While it holds it, the terminal is in the wait's mode and the
// handlers above are in place; at other times neither. It reads the terminal's bytes for the
// decoder and acts on the stops and continues that come meanwhile.
class terminal_hold {
 public:
  terminal_hold(int fd, int notes_read, int notes_write) : fd_(fd), notes_(notes_read) {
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
    terminal.notes = notes_write;
  }
  terminal_hold(const terminal_hold&) = delete;
  terminal_hold& operator=(const terminal_hold&) = delete;
  // Whatever is still queued on the terminal is discarded, then its mode is given back; a
  // signal that came meanwhile takes its previous course once the handlers are gone.
  ~terminal_hold() { release(true, true); }

  // Waits to be in the foreground, then puts the handlers in place and the terminal in the
  // wait's mode. The mode it has then is saved as the one to give back: always the first time,
  // and later (after a stop) unless it still has the wait's settings. False when the terminal
  // cannot be had: the job cannot come to the foreground, or the mode cannot be read or set.
  bool take() {
    for (;;) {
      if (!wait_for_foreground(fd_)) {
        return false;
      }
      const signals_blocked blocked(taking_);
      if (::tcgetpgrp(fd_) != ::getpgrp()) {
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

  // The terminal's next byte for the decoder, no_byte when a key's sequence has paused for
  // longer than sequence_pause (or has gone on until burst_limit), input_ended when the terminal
  // hangs up or is lost.
  int next_byte(byte_wait wait) {
    for (;;) {
      const milliseconds timeout =
          wait == byte_wait::forever ? milliseconds{-1} : std::min(sequence_pause, time_left());
      if (!wait_for_input(timeout)) {
        return held_ ? no_byte : input_ended;
      }
      unsigned char byte = 0;
      const ssize_t n = ::read(fd_, &byte, 1);
      if (n == 1) {
        if (wait == byte_wait::forever) {
          burst_end_ = clock::now() + burst_limit;  // the key's first byte
        }
        return byte;
      }
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        return input_ended;  // end of file (hang-up) or an error
      }
    }
  }

  // Reads and discards what comes after the key until the terminal has been quiet for
  // burst_quiet, or until burst_limit has passed since the key's first byte.
  void discard_burst() {
    for (milliseconds left = time_left(); left.count() > 0; left = time_left()) {
      if (!wait_for_input(std::min(burst_quiet, left))) {
        return;
      }
      std::array<char, 4096> discarded{};
      const ssize_t n = ::read(fd_, discarded.data(), discarded.size());
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        return;
      }
    }
  }

 private:
  // What is left of burst_limit since the key's first byte, rounded up.
  [[nodiscard]] milliseconds time_left() const {
    return std::max(std::chrono::ceil<milliseconds>(burst_end_ - clock::now()), milliseconds{0});
  }

  // Waits at most `timeout` (forever when negative) for input on the held terminal, acting on
  // the notes of stops and continues meanwhile (after which the time starts again). True when
  // input has come (or the terminal's end: the read tells); false when the time ran out, or
  // the terminal is no longer held and could not be had again.
  bool wait_for_input(milliseconds timeout) {
    auto end = clock::now() + timeout;
    for (;;) {
      if (!held_ && !take()) {
        return false;
      }
      int wait_ms = -1;
      if (timeout.count() >= 0) {
        const auto left = std::chrono::ceil<milliseconds>(end - clock::now());
        wait_ms = static_cast<int>(std::max(left, milliseconds{0}).count());
      }
      std::array<pollfd, 2> ready = {{{fd_, POLLIN, 0}, {notes_, POLLIN, 0}}};
      const int n = ::poll(ready.data(), ready.size(), wait_ms);
      if (n < 0 && errno != EINTR) {
        return false;
      }
      if (ready[1].revents != 0) {
        act_on_notes();
        end = clock::now() + timeout;
        continue;
      }
      if (n == 0) {
        return false;
      }
      if (n > 0) {
        return true;
      }
    }
  }

  // The notes written since the last look: the last one, or 0.
  [[nodiscard]] char last_note() const {
    char last = 0;
    std::array<char, 64> notes{};
    for (ssize_t n = 0; (n = ::read(notes_, notes.data(), notes.size())) > 0;) {
      last = notes[static_cast<std::size_t>(n) - 1];
    }
    return last;
  }

  // A TSTP, last: stop as its default action would, with the terminal given back and none of the
  // handlers in place (a signal that ends the program meanwhile ends it at once); the caller takes
  // the terminal again once continued. A continue, last: see after_continue().
  void act_on_notes() {
    const char last = prepare_for_notes();  // a stop happens as it returns
    if (last == stop_note) {
      ::sigaction(SIGTSTP, &previous_[static_cast<std::size_t>(SIGTSTP)], nullptr);
    } else if (last == continue_note) {
      after_continue();
    }
  }

  // Reads the notes with TSTP and CONT blocked, and gives the last of them (0 for none). For a
  // stop, it also lets the terminal go and raises the TSTP, which stops the program when they are
  // unblocked as it returns: TSTPs that come together stop it once, since those noted before are
  // read here and those that come from here on join the one raised.
  char prepare_for_notes() {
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
    release(true, false);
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
  // the terminal is not the wait's to set: it lets it go (giving back its mode only if it is still
  // there, nobody else's), and waits for the foreground again.
  void after_continue() {
    const signals_blocked blocked(taking_);
    termios now{};
    if (::tcgetattr(fd_, &now) != 0) {
      return;  // the read tells what became of the terminal
    }
    if (::tcgetpgrp(fd_) != ::getpgrp()) {
      release(has_raw_settings(now), false);
    } else if (!has_raw_settings(now)) {
      terminal.saved = now;
      const termios raw = raw_mode(now);
      ::tcsetattr(fd_, TCSANOW, &raw);
    }
  }

  // Lets the terminal go, when it is held: with `flush`, what is still queued on it is discarded;
  // with `give_back`, its saved mode is given back; the handlers are taken away.
  void release(bool give_back, bool flush) {
    if (!held_) {
      return;
    }
    const signals_blocked blocked(taking_);
    if (flush) {
      ::tcflush(fd_, TCIFLUSH);
    }
    if (give_back) {
      ::tcsetattr(fd_, TCSANOW, &terminal.saved);
    }
    restore_handlers();
    held_ = false;
  }

  void install_handlers() {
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

  void restore_handlers() {
    for (int s = 1; s < NSIG; ++s) {
      if (installed_[static_cast<std::size_t>(s)]) {
        ::sigaction(s, &previous_[static_cast<std::size_t>(s)], nullptr);
        installed_[static_cast<std::size_t>(s)] = false;
      }
    }
  }

  int fd_;
  int notes_;
  sigset_t handled_{};
  sigset_t taking_{};
  sigset_t stop_and_continue_{};
  std::array<struct sigaction, NSIG> previous_{};
  std::array<bool, NSIG> installed_{};
  bool held_ = false;
  bool saved_once_ = false;
  clock::time_point burst_end_{};  // burst_limit after the key's first byte
};

// The terminal's next byte, for the decoder; `context` points to the hold.
int read_terminal_byte(void* context, byte_wait wait) {
  return static_cast<terminal_hold*>(context)->next_byte(wait);
}

bool make_non_blocking(int fd) {
  return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0 &&
         ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

int wait_for_key() {
  // Opened without blocking: a /dev/tty that is not a terminal (a FIFO, in some containers)
  // would block the open itself. Reads wait in poll(), never in read().
  const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return input_ended;  // no controlling terminal
  }
  const descriptor_guard close_terminal(fd);
  std::array<int, 2> notes{};
  if (::isatty(fd) == 0 || ::pipe(notes.data()) != 0) {
    return input_ended;
  }
  const descriptor_guard close_read(notes[0]);
  const descriptor_guard close_write(notes[1]);
  if (!make_non_blocking(notes[0]) || !make_non_blocking(notes[1])) {
    return input_ended;
  }
  terminal_hold hold(fd, notes[0], notes[1]);
  if (!hold.take()) {
    return input_ended;
  }
  const int key = decode_key({read_terminal_byte, &hold});
  if (key != input_ended) {
    hold.discard_burst();
  }
  return key;
}

}  // namespace primelist
