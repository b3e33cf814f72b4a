// The key wait on a POSIX terminal: /dev/tty in raw mode, given back on every path, including
// the signals that end or stop the program while it waits.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "console/key_decoder.hpp"
#include "console/key_wait.hpp"

namespace primelist {
namespace {

// How long the rest of a key's escape sequence may take to arrive, in milliseconds.
constexpr int escape_sequence_wait_ms = 50;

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

// What the signal handlers below must reach, and so the one piece of global state: the terminal
// and the mode to give back. Written only while the handled signals are blocked or from one of
// the handlers, which block each other.
struct terminal_state {
  int fd = -1;
  termios saved{};  // the mode to give back
};
terminal_state terminal;

// Reads the terminal's mode again and sets the wait's mode over it. Whoever changed the mode
// meanwhile (a shell, after a stop) decides what is given back at the end; an unchanged raw mode
// means nobody did.
void take_terminal_again() {
  termios now{};
  if (::tcgetattr(terminal.fd, &now) == 0 && !same_mode(now, raw_mode(terminal.saved))) {
    terminal.saved = now;
  }
  const termios raw = raw_mode(terminal.saved);
  ::tcsetattr(terminal.fd, TCSANOW, &raw);
}

// Lets `signal` take its default action on this process now; returns its handler as it was.
struct sigaction take_default_action(int signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  struct sigaction handler {};
  ::sigaction(signal, &default_action, &handler);
  sigset_t only{};
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  (void)::raise(signal);
  return handler;
}

// TERM, HUP, INT, ... during the wait: give the terminal back, then end by the same signal, so
// that whoever started the program sees it ended by that signal (status 128 + n in a shell).
extern "C" void give_back_and_end(int signal) {
  ::tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
  take_default_action(signal);
}

// TSTP (the shell's Ctrl-Z, or kill -TSTP): give the terminal back and stop. Once continued,
// take it again and go on waiting; CONT's handler, which runs next, finds it already raw.
extern "C" void give_back_and_stop(int signal) {
  const int saved_errno = errno;
  ::tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
  const struct sigaction handler = take_default_action(signal);  // stops here until continued
  ::sigaction(signal, &handler, nullptr);
  take_terminal_again();
  errno = saved_errno;
}

// CONT after a stop that no handler saw (STOP): the shell has most likely put its own mode back.
extern "C" void take_back(int /*signal*/) {
  const int saved_errno = errno;
  take_terminal_again();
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

// The terminal in the wait's mode, with the handlers above in place, for as long as it lives;
// then the saved mode, the previous dispositions and the previous signal mask come back, with
// whatever is still queued on the terminal (the rest of a paste or a sequence) discarded.
class raw_wait {
 public:
  raw_wait(int fd, const termios& saved) {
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
    ::pthread_sigmask(SIG_BLOCK, &handled_, &previous_mask_);
    terminal = {fd, saved};
    for (int s = 1; s < NSIG; ++s) {
      if (::sigismember(&handled_, s) == 1) {
        install(s, s == SIGTSTP   ? give_back_and_stop
                   : s == SIGCONT ? take_back
                                  : give_back_and_end);
      }
    }
    const termios raw = raw_mode(saved);
    entered_ = ::tcsetattr(fd, TCSANOW, &raw) == 0;
    ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }
  raw_wait(const raw_wait&) = delete;
  raw_wait& operator=(const raw_wait&) = delete;
  ~raw_wait() {
    ::pthread_sigmask(SIG_BLOCK, &handled_, nullptr);
    if (entered_) {
      ::tcflush(terminal.fd, TCIFLUSH);
    }
    ::tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
    for (int s = 1; s < NSIG; ++s) {
      if (installed_[static_cast<std::size_t>(s)]) {
        ::sigaction(s, &previous_[static_cast<std::size_t>(s)], nullptr);
      }
    }
    // A signal that came meanwhile now takes its previous course, with the terminal given back.
    ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }

  [[nodiscard]] bool entered() const { return entered_; }

 private:
  void install(int signal, void (*handler)(int)) {
    auto& previous = previous_[static_cast<std::size_t>(signal)];
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
      return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = handled_;     // the handlers never interrupt each other
    action.sa_flags = SA_RESTART;  // the wait's read goes on after TSTP and CONT
    installed_[static_cast<std::size_t>(signal)] = ::sigaction(signal, &action, nullptr) == 0;
  }

  sigset_t handled_{};
  sigset_t previous_mask_{};
  std::array<struct sigaction, NSIG> previous_{};
  std::array<bool, NSIG> installed_{};
  bool entered_ = false;
};

// The terminal's next byte, for the decoder; `context` points to the descriptor.
int read_terminal_byte(void* context, byte_wait wait) {
  const int fd = *static_cast<const int*>(context);
  if (wait == byte_wait::briefly) {
    pollfd ready{fd, POLLIN, 0};
    int n = 0;
    do {
      n = ::poll(&ready, 1, escape_sequence_wait_ms);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
      return no_byte;
    }
    if (n < 0) {
      return input_ended;
    }
  }
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) {
      return byte;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return input_ended;  // end of file (hang-up) or an error
  }
}

}  // namespace

int wait_for_key() {
  const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return input_ended;  // no controlling terminal
  }
  const descriptor_guard close_terminal(fd);
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    return input_ended;
  }
  const raw_wait wait(fd, saved);
  if (!wait.entered()) {
    return input_ended;
  }
  int terminal_fd = fd;
  return decode_key({read_terminal_byte, &terminal_fd});
}

}  // namespace primelist
