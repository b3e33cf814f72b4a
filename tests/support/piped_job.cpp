// The coprocess: the test holds both ends of the program's standard input and output, its end
// of the input non-blocking, so that every wait, for what the program writes or for room in its
// input, is bounded by `patience`.

#include "support/piped_job.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include "support/child_process.hpp"

namespace primelist::testing {
namespace {

using clock = std::chrono::steady_clock;

// The milliseconds from now to `deadline`, or 0 once it has passed: a poll()'s timeout.
int milliseconds_left(clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

piped_job::piped_job() {
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();  // no controlling terminal: the key wait gives up at once
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::closefrom(STDERR_FILENO + 1);
    exec_program();
  }
  ::close(in[0]);
  ::close(out[1]);
  to_program_ = in[1];
  from_program_ = out[0];
  set_nonblocking(to_program_);  // so that a program that stops reading cannot hold type() up
}

piped_job::~piped_job() {
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (to_program_ >= 0) {
    ::close(to_program_);
  }
  ::close(from_program_);
}

bool piped_job::wait_until_written(const std::string& text) {
  for (const auto deadline = clock::now() + patience;
       clock::now() < deadline && written_.size() <= most_captured;) {
    if (found_after(written_, text, seen_)) {
      return true;
    }
    pollfd ready{from_program_, POLLIN, 0};
    if (::poll(&ready, 1, 5) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(from_program_, buffer, sizeof buffer);
      if (n <= 0) {
        return false;  // it has closed its output
      }
      written_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return false;
}

void piped_job::type(const std::string& bytes) const {
  const auto deadline = clock::now() + patience;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(to_program_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EPIPE) {
      throw std::runtime_error("the program has closed its input; it wrote:\n" + last_of(written_));
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN) {
      throw std::runtime_error("writing to the program failed");
    }
    pollfd ready{to_program_, POLLOUT, 0};
    if (::poll(&ready, 1, milliseconds_left(deadline)) == 0) {
      throw std::runtime_error("the program stopped reading (for " +
                               std::to_string(patience.count()) + " s); it wrote:\n" +
                               last_of(written_));
    }
  }
}

int piped_job::finish() {
  ::close(to_program_);
  to_program_ = -1;
  while (wait_until_written(std::string(1, '\0'))) {
  }
  int status = 0;
  if (!wait_for_end(pid_, status)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    throw std::runtime_error("the program did not end (within " + std::to_string(patience.count()) +
                             " s) once its input was closed: killed. It wrote:\n" +
                             last_of(written_));
  }
  ended_ = true;
  return exit_code_of(status);
}

}  // namespace primelist::testing
