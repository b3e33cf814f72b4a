// Standard input and output on a POSIX system, as plain descriptors, and their end before the
// key wait, which waits for the job's other programs (see standard_streams.hpp).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/standard_streams.hpp"
#ifdef __linux__
#include "app/job_processes.hpp"
#endif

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

// How often the job's other processes, or the bytes left in the output's pipe, are looked at
// while the key wait waits for them: soon enough after a pager quits, rarely enough to cost
// nothing.
constexpr int look_ms = 50;

// A pipe, a FIFO or a socket: a file that another program may be reading as it comes, and that
// the key wait ends.
bool is_stream(int fd, struct stat& file) {
  return ::fstat(fd, &file) == 0 && (S_ISFIFO(file.st_mode) || S_ISSOCK(file.st_mode));
}

// Puts /dev/null in the place of standard input, and of standard output and error where they
// are a pipe, a FIFO or a socket: the program reads and writes no more, its readers see the end
// of its output (cat, grep and sort end), and a writer blocked on its input (yes) ends by
// SIGPIPE.
void end_standard_streams() {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat file {};
    if (fd == STDIN_FILENO || is_stream(fd, file)) {
      if (null < 0 || ::dup2(null, fd) < 0) {
        ::close(fd);
      }
    }
  }
  if (null >= 0) {
    ::close(null);
  }
}

#ifdef __linux__
// Waits until the pipe at standard output has been read empty (FIONREAD counts the bytes in a
// pipe at its write end) or has no reader left (poll() then reports an error at its write end).
void wait_until_read_empty() {
  for (;;) {
    pollfd out{STDOUT_FILENO, 0, 0};
    const int n = ::poll(&out, 1, look_ms);
    int left = 0;
    if ((n > 0 && (out.revents & (POLLERR | POLLNVAL)) != 0) ||
        (n >= 0 && ::ioctl(STDOUT_FILENO, FIONREAD, &left) == 0 && left == 0) ||
        (n < 0 && errno != EINTR)) {
      return;
    }
  }
}
#endif

}  // namespace

bool end_output_for_key_wait(void* /*context*/) {
  struct stat out {};
  struct stat error {};
  const bool output_is_stream = is_stream(STDOUT_FILENO, out);
#ifdef __linux__
  if (job_in_sight()) {
    while (job_still_starting()) {
      ::poll(nullptr, 0, look_ms);
    }
    // The output's readers read it whole before the wait: a program after this one has started
    // (a pager has opened the terminal), and a FIFO that a program of another command line
    // reads (while :; do cat; done < fifo) has given it the listing.
    if (output_is_stream && read_by_others(out.st_dev, out.st_ino)) {
      wait_until_read_empty();
    }
    end_standard_streams();
    close_inherited_pipes();
    for (job_others others = others_in_job(); others != job_others::none;
         others = others_in_job()) {
      if (others == job_others::waiting_for_this) {
        return false;  // a pager that waits for this program's end: the terminal is the pager's
      }
      ::poll(nullptr, 0, look_ms);
    }
    return true;
  }
#endif
  // The job's other programs cannot be seen: one that reads the output may be a pager, which
  // the wait must not share the terminal with, and the program does not wait.
  if (output_is_stream || is_stream(STDERR_FILENO, error)) {
    return false;
  }
  end_standard_streams();
  return true;
}

std::string_view text_line_end() noexcept { return "\n"; }

byte_source standard_input() { return {read_input, nullptr}; }

byte_sink standard_output() {
  widen_pipe(STDOUT_FILENO);
  return {write_output, nullptr};
}

}  // namespace primelist
