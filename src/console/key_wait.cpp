#include "console/key_wait.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "console/key_decoder.hpp"

namespace primelist {
namespace {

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

// Puts a terminal's saved mode back when it goes out of scope, however the scope is left.
class terminal_mode_guard {
 public:
  terminal_mode_guard(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
  terminal_mode_guard(const terminal_mode_guard&) = delete;
  terminal_mode_guard& operator=(const terminal_mode_guard&) = delete;
  ~terminal_mode_guard() { ::tcsetattr(fd_, TCSANOW, &saved_); }

 private:
  int fd_;
  termios saved_;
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

int read_terminal_byte(int fd, byte_wait wait) {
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
  const terminal_mode_guard restore_mode(fd, saved);
  const termios raw = raw_mode(saved);
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    return input_ended;
  }
  return decode_key([fd](byte_wait wait) { return read_terminal_byte(fd, wait); });
}

}  // namespace primelist
