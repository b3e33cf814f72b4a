// The key wait on a POSIX terminal: the key's bytes read from /dev/tty for the decoder, within
// the times that tell a key's sequence from Escape alone and a key's burst from what the user
// types next, while the terminal is held (see terminal_hold_posix.hpp). There is one place that
// waits: wait_for_input(), a poll() over the terminal and what tells of stops and continues, so
// that a stop or a continue is acted on whatever the wait is waiting for.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "console/key_decoder.hpp"
#include "console/key_wait.hpp"
#include "console/terminal_hold_posix.hpp"
#include "console/terminal_mode_posix.hpp"

namespace primelist {
namespace {

using std::chrono::milliseconds;

// The monotonic clock, read with clock_gettime() itself: std::chrono::steady_clock::now() is a
// function of the C++ library's shared object, which the program would then load at every start
// for this one call.
struct monotonic_clock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<monotonic_clock>;

  static time_point now() noexcept {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
  }
};

// How long a key's sequence (an escape sequence, a UTF-8 character) may pause between its bytes:
// long enough for one that crosses a slow ssh link in pieces, short enough that Escape alone
// (and Alt+Escape, ESC ESC) ends the wait soon after.
constexpr milliseconds sequence_pause{500};
// After the key, what follows it in the same burst (the rest of a paste, in whatever pieces the
// terminal splits it) is read and discarded until the terminal has been quiet this long (a
// multiplexer that holds a piece back longer lets the rest through)...
constexpr milliseconds burst_quiet{50};
// ...but the key's sequence and its burst end this long after the key's first byte at the
// latest, so that a key held down does not keep the program alive.
constexpr milliseconds burst_limit{2000};

// True when a read of the non-blocking terminal failed only because nothing had come: EAGAIN, or
// EWOULDBLOCK, which POSIX allows to be another value.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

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

// The wait's reading of the held terminal: its bytes for the decoder, then the key's burst.
class terminal_reader {
 public:
  terminal_reader(int fd, terminal_hold& hold) : fd_(fd), hold_(hold) {}

  // The terminal's next byte for the decoder, no_byte when a key's sequence has paused for
  // longer than sequence_pause (or has gone on until burst_limit), input_ended when the terminal
  // hangs up or is lost.
  int next_byte(byte_wait wait) {
    for (;;) {
      const milliseconds timeout =
          wait == byte_wait::forever ? milliseconds{-1} : std::min(sequence_pause, time_left());
      if (!wait_for_input(timeout)) {
        return hold_.held() ? no_byte : input_ended;
      }
      unsigned char byte = 0;
      const ssize_t n = ::read(fd_, &byte, 1);
      if (n == 1) {
        if (wait == byte_wait::forever) {
          burst_end_ = monotonic_clock::now() + burst_limit;  // the key's first byte
        }
        return byte;
      }
      if (n < 0 && errno == EIO && hold_.lost()) {
        continue;  // taken back by a shell: the next wait waits for the foreground, or gives up
      }
      if (n == 0 || (errno != EINTR && !would_block(errno))) {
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
      // In static storage: what is read here is thrown away, and a small stack has no room for
      // it.
      static std::array<char, 4096> discarded{};
      const ssize_t n = ::read(fd_, discarded.data(), discarded.size());
      if (n == 0 || (n < 0 && errno != EINTR && !would_block(errno))) {
        return;
      }
    }
  }

 private:
  // What is left of burst_limit since the key's first byte, rounded up.
  [[nodiscard]] milliseconds time_left() const {
    return std::max(std::chrono::ceil<milliseconds>(burst_end_ - monotonic_clock::now()),
                    milliseconds{0});
  }

  // Waits at most `timeout` (forever when negative) for input on the held terminal, acting on
  // the stops and continues that come meanwhile (after which the time starts again). True when
  // input has come (or the terminal's end: the read tells); false when the time ran out, or
  // the terminal is no longer held and could not be had again.
  bool wait_for_input(milliseconds timeout) {
    auto end = monotonic_clock::now() + timeout;
    for (;;) {
      if (!hold_.held() && !hold_.take()) {
        return false;
      }
      int wait_ms = hold_.longest_poll_ms();
      if (timeout.count() >= 0) {
        const auto left = std::chrono::ceil<milliseconds>(end - monotonic_clock::now());
        const int left_ms = static_cast<int>(std::max(left, milliseconds{0}).count());
        wait_ms = wait_ms < 0 ? left_ms : std::min(wait_ms, left_ms);
      }
      std::array<pollfd, 3> ready = {
          {{fd_, POLLIN, 0}, {hold_.notes(), POLLIN, 0}, {hold_.stops(), POLLIN, 0}}};
      const int n = ::poll(ready.data(), ready.size(), wait_ms);
      if (n < 0 && errno != EINTR) {
        return false;
      }
      if (hold_.act_on_signals()) {
        end = monotonic_clock::now() + timeout;
        continue;
      }
      if (hold_.lost()) {
        continue;  // taken back by a shell: the next take() waits for the foreground, or gives up
      }
      if (ready[0].revents != 0) {
        return true;
      }
      if (n >= 0 && timeout.count() >= 0 && monotonic_clock::now() >= end) {
        return false;
      }
    }
  }

  int fd_;
  terminal_hold& hold_;
  monotonic_clock::time_point burst_end_{};  // burst_limit after the key's first byte
};

// The terminal's next byte, for the decoder; `context` points to the reader.
int read_terminal_byte(void* context, byte_wait wait) {
  return static_cast<terminal_reader*>(context)->next_byte(wait);
}

// Opens the controlling terminal, without blocking: a /dev/tty that is not a terminal (a FIFO,
// in some containers) would block the open itself. Reads wait in poll(), never in read(). The
// descriptor is above the standard streams, which `before` may put /dev/null over (one that was
// closed would have been the first free). -1 when there is none.
int open_terminal() {
  const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 || fd > STDERR_FILENO) {
    return fd;
  }
  const int above = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return above;
}

}  // namespace

int wait_for_key(before_key_wait before) {
  const pid_t parent = ::getppid();  // who waits for the program, as the wait begins
  const int fd = open_terminal();
  if (fd < 0) {
    return input_ended;  // no controlling terminal
  }
  const descriptor_guard close_terminal(fd);
  if (::isatty(fd) == 0 || started_without_job_control()) {
    return input_ended;  // not a terminal, or none of this program's to wait on
  }
  if (!before.run(before.context)) {
    return input_ended;  // the caller's say: the terminal may be another program's
  }
  terminal_hold hold(fd, parent);
  if (!hold.ready() || !hold.take()) {
    return input_ended;
  }
  terminal_reader reader(fd, hold);
  const int key = decode_key({read_terminal_byte, &reader});
  if (key != input_ended) {
    reader.discard_burst();
  }
  return key;
}

}  // namespace primelist
