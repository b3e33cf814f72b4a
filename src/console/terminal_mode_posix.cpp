// The terminal's mode for the key wait, whether the program is a job that may take the terminal
// at all, and the wait for the foreground before the mode is set. The
// mode is the one a full-screen program reads keys in: each flag the wait clears is named below
// with what it would do to a key press otherwise. The foreground is awaited the way the kernel
// itself makes a background job wait, by a call that raises SIGTTOU from the background, so that
// the shell sees the usual "Stopped (tty output)" and fg works as for any job.
#include "console/terminal_mode_posix.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace primelist {
namespace {

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace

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

bool has_raw_settings(const termios& mode) { return same_mode(mode, raw_mode(mode)); }

bool in_foreground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

#ifdef __linux__
namespace {

// True when the program's parent ignores both SIGINT and SIGQUIT itself (a wrapper that set them
// so, or a script's trap '' INT QUIT), from the SigIgn mask of /proc/PPID/status: the program
// then inherited them ignored, and was not given them so for itself. False when that cannot be
// read.
bool parent_ignores_interrupts() {
  std::array<char, 32> path{};
  (void)std::snprintf(path.data(), path.size(), "/proc/%d/status", static_cast<int>(::getppid()));
  const int fd = ::open(path.data(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  static std::array<char, 4096> text{};  // static: the program may run on a small stack
  const ssize_t n = ::read(fd, text.data(), text.size() - 1);
  ::close(fd);
  if (n <= 0) {
    return false;
  }
  text[static_cast<std::size_t>(n)] = '\0';
  const char* line = std::strstr(text.data(), "\nSigIgn:");
  if (line == nullptr) {
    return false;
  }
  const unsigned long long ignored = std::strtoull(line + 8, nullptr, 16);
  const auto bit = [](int signal) { return 1ULL << (signal - 1); };
  return (ignored & bit(SIGINT)) != 0 && (ignored & bit(SIGQUIT)) != 0;
}

}  // namespace
#endif

bool started_without_job_control() {
  struct sigaction interrupt {};
  struct sigaction quit {};
  const bool marked = ::sigaction(SIGINT, nullptr, &interrupt) == 0 &&
                      interrupt.sa_handler == SIG_IGN &&
                      ::sigaction(SIGQUIT, nullptr, &quit) == 0 && quit.sa_handler == SIG_IGN &&
                      ::getpgrp() != ::getpid();
#ifdef __linux__
  return marked && !parent_ignores_interrupts();
#else
  return marked;  // the parent's signals cannot be looked at here
#endif
}

// Started in the background (primelist < answers &), or put there by bg after a stop, the program
// stops ("Stopped (tty output)", a shell says) until a shell brings it to the foreground:
// tcflow() from the background raises SIGTTOU, which stops the whole job, and the kernel repeats
// the call once it is continued; in the foreground it only resumes output that tcflow()
// suspended, which nothing did. None of the wait's handlers is in place and nothing is blocked
// meanwhile: a signal that ends the program ends it, stopped or not, with the terminal as it was.
// An orphaned process group gets EIO instead of the stop: no shell is left to continue it.
// (sigaction and pthread_sigmask on SIGTTOU are not checked: with valid arguments they cannot
// fail.)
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
    if (in_foreground(fd)) {
      foreground = true;
      break;
    }
    // The program has one thread: tcflow()'s race with other threads cannot happen.
    if (::tcflow(fd, TCOON) == 0) {  // NOLINT(concurrency-mt-unsafe)
      foreground = in_foreground(fd);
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

}  // namespace primelist
