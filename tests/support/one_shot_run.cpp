// The one-shot run: the program is forked under peak_memory in a session of its own, and the test
// drains its standard output and error itself (standard input is a file, which never blocks, or
// is fed by a thread of its own), so that a program that stalls, loops or never ends is killed
// after `patience` and the test goes on.

#include "support/one_shot_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.hpp"

namespace primelist::testing {
namespace {

// More than any digested run writes (the largest listing is 597 MB): a program that writes on
// past it is taken to be looping.
constexpr std::size_t most_digested = std::size_t{1} << 30;

// How a drain ended.
enum class drained { to_the_end, stalled, too_much };

// Reads both pipes to their ends, or standard output up to `limit` bytes, handing standard
// output to `take` and keeping standard error in `err`. With `slowly`, pauses between reads.
// Gives up, closing both, when neither has had anything for `patience` or more than `most` bytes
// have come.
template <typename Take>
drained drain(int out_fd, int err_fd, std::size_t limit, std::size_t most, bool slowly, Take take,
              std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = (out_fd >= 0) + 1;
  std::size_t taken = 0;
  std::size_t came = 0;
  static char buffer[1 << 16];
  drained how = drained::to_the_end;
  while (open_count > 0 && how == drained::to_the_end) {
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(patience);
    const int ready = ::poll(fds, 2, static_cast<int>(wait.count()));
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("poll failed");
    }
    if (ready == 0) {
      how = drained::stalled;
    }
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0 && i == 0) {
        const auto kept = std::min(static_cast<std::size_t>(n), limit - taken);
        take(buffer, kept);
        taken += kept;
      } else if (n > 0) {
        err.append(buffer, static_cast<std::size_t>(n));
      }
      came += n > 0 ? static_cast<std::size_t>(n) : 0;
      if ((i == 0 && taken >= limit) || n == 0 || (n < 0 && errno != EINTR)) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
    if (came > most) {
      how = drained::too_much;
    }
    if (slowly) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) {
      ::close(fd.fd);
    }
  }
  return how;
}

// Writes `text` to `fd` a line at a time, pausing before each line, then closes it.
void feed_slowly(int fd, const std::string& text) {
  for (std::size_t from = 0; from < text.size();) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::size_t end = std::min(text.find('\n', from), text.size() - 1) + 1;
    if (::write(fd, text.data() + from, end - from) != static_cast<ssize_t>(end - from)) {
      break;
    }
    from = end;
  }
  ::close(fd);
}

}  // namespace

void output_digest::add(const char* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    hash = (hash ^ static_cast<unsigned char>(data[i])) * 1099511628211ULL;
  }
  size += n;
  head.append(data, std::min(n, kept - head.size()));
  tail.append(data + (n > kept ? n - kept : 0), std::min(n, kept));
  if (tail.size() > kept) {
    tail.erase(0, tail.size() - kept);
  }
}

int exit_code(const program_run& run) { return exit_code_of(run.status); }

program_run run_program(const program_options& options) {
  const bool piped_input = options.slow_nonblocking_pipes && options.input;
  int in_pipe[2] = {-1, -1};
  if (piped_input && ::pipe(in_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const int in_fd = piped_input ? in_pipe[0] : options.input ? input_file(*options.input) : -1;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if ((options.output_path.empty() && ::pipe(out_pipe) != 0) || ::pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.slow_nonblocking_pipes) {
    set_nonblocking(in_fd);  // the program's ends only: the test's stay blocking
    set_nonblocking(out_pipe[1]);
  }
  char report[] = "/tmp/primelist-peak-XXXXXX";
  const int report_fd = ::mkstemp(report);
  if (report_fd < 0) {
    throw std::runtime_error("mkstemp failed");
  }
  ::close(report_fd);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal: the key wait must give up at once
    if (options.ignore_sigpipe) {
      ::signal(SIGPIPE, SIG_IGN);
    }
    if (options.stack_kib > 0) {
      limit_stack(options.stack_kib);
    }
    if (in_fd >= 0) {
      ::dup2(in_fd, STDIN_FILENO);
    } else {
      ::close(STDIN_FILENO);
    }
    if (options.output_path.empty()) {
      ::dup2(out_pipe[1], STDOUT_FILENO);
    } else {
      const int fd = ::open(options.output_path.c_str(), O_WRONLY);
      ::dup2(fd, STDOUT_FILENO);
    }
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::closefrom(STDERR_FILENO + 1);
    exec_measured_program(report);
  }
  if (in_fd >= 0) {
    ::close(in_fd);
  }
  if (out_pipe[1] >= 0) {
    ::close(out_pipe[1]);
  }
  ::close(err_pipe[1]);
  std::thread feeder;
  if (piped_input) {
    feeder = std::thread(feed_slowly, in_pipe[1], *options.input);
  }
  program_run run;
  const drained how = drain(
      out_pipe[0], err_pipe[0], options.read_limit, options.digest ? most_digested : most_captured,
      options.slow_nonblocking_pipes,
      [&](const char* data, std::size_t n) {
        if (options.digest) {
          run.digest.add(data, n);
        } else {
          run.out.append(data, n);
        }
      },
      run.err);
  // The program and the helper that measures it are one process group (the new session's).
  const bool ended = how == drained::to_the_end && wait_for_end(pid, run.status);
  if (!ended) {
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &run.status, 0);
  }
  if (feeder.joinable()) {
    feeder.join();  // its writes fail once the program has gone
  }
  std::ifstream(report) >> run.peak_kib;
  ::unlink(report);
  if (!ended) {
    // The test ends here, with what was seen; its further runs would only wait again.
    const std::string seconds = std::to_string(patience.count()) + " s";
    const std::string why = how == drained::stalled    ? "wrote nothing more for " + seconds
                            : how == drained::too_much ? "wrote more than any test expects"
                                                       : "did not end within " + seconds;
    throw std::runtime_error("the program " + why + ": killed. Its output so far ends with:\n" +
                             (options.digest ? run.digest.tail : last_of(run.out)));
  }
  return run;
}

}  // namespace primelist::testing
