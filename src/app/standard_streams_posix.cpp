// Standard input and output on a POSIX system, as plain descriptors.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/standard_streams.hpp"

namespace primelist {
namespace {

// Waits until `fd` is ready for `events`: a descriptor left non-blocking (by a parent that shares
// it) says EAGAIN where a blocking one would wait. False when it cannot be waited on.
bool wait_until_ready(int fd, short events) {
  pollfd ready{fd, events, 0};
  int n = 0;
  do {
    n = ::poll(&ready, 1, -1);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

std::size_t read_input(void* /*context*/, char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
    if (n >= 0) {
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR && !(would_block() && wait_until_ready(STDIN_FILENO, POLLIN))) {
      return 0;  // an unreadable input ends like a closed one
    }
  }
}

bool write_output(void* /*context*/, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR || (would_block() && wait_until_ready(STDOUT_FILENO, POLLOUT))) {
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A pipe's capacity set as large as an unprivileged process may, so that a large listing
// crosses it in fewer writes. F_SETPIPE_SZ is Linux's own: other POSIX systems keep their pipes'
// capacity, and the output is the same, in more writes.
void widen_pipe([[maybe_unused]] int fd) {
#ifdef F_SETPIPE_SZ
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
    constexpr int pipe_bytes = 1 << 20;  // the largest an unprivileged process may ask for
    ::fcntl(fd, F_SETPIPE_SZ, pipe_bytes);
  }
#endif
}

}  // namespace

std::string_view text_line_end() noexcept { return "\n"; }

byte_source standard_input() { return {read_input, nullptr}; }

byte_sink standard_output() {
  widen_pipe(STDOUT_FILENO);
  return {write_output, nullptr};
}

}  // namespace primelist
