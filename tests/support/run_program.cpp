#include "support/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace primelist::testing {
namespace {

constexpr auto patience = std::chrono::seconds(60);

// A file holding `content`, opened for reading and already unlinked.
int input_file(const std::string& content) {
  char path[] = "/tmp/primelist-input-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) {
    throw std::runtime_error("mkstemp failed");
  }
  ::unlink(path);
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n <= 0) {
      throw std::runtime_error("writing the input file failed");
    }
    done += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// Runs the program under peak_memory, which writes its peak to `report`.
[[noreturn]] void exec_measured_program(const char* report) {
  ::execl(PEAK_MEMORY, PEAK_MEMORY, report, PRIMELIST_PROGRAM, static_cast<char*>(nullptr));
  ::_exit(127);
}

[[noreturn]] void exec_program() {
  ::execl(PRIMELIST_PROGRAM, PRIMELIST_PROGRAM, static_cast<char*>(nullptr));
  ::_exit(127);
}

// Reads both pipes to their ends, or standard output up to `limit` bytes.
void drain(int out_fd, int err_fd, std::size_t limit, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* texts[2] = {&out, &err};
  int open_count = (out_fd >= 0) + 1;
  if (out_fd < 0) {
    fds[0].fd = -1;
  }
  char buffer[1 << 16];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          texts[i]->append(buffer, static_cast<std::size_t>(n));
        }
        const bool enough = i == 0 && texts[i]->size() >= limit;
        if (enough || n == 0 || (n < 0 && errno != EINTR)) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
  }
}

// Waits for `pid` (unless it has `ended` already, with `status`) until `deadline`, kills it if it
// is still running then, and returns its exit code, or 128 + the signal that ended it.
int finish(pid_t pid, std::chrono::steady_clock::time_point deadline, bool ended, int status) {
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A new pseudo-terminal: the test's side in `master`, the program's in `slave`.
void open_terminal(int& master, int& slave) {
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
}

// Types `bytes` at the terminal.
void type(int master, const std::string& bytes) {
  if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("typing failed");
  }
}

// Waits until `pid` has switched the terminal's echo off (it waits for a key), has ended (then
// with `status`), or `deadline` has passed, calling `idle` between looks. True when it ended.
template <typename Idle>
bool ended_before_raw_mode(pid_t pid, int slave, std::chrono::steady_clock::time_point deadline,
                           int& status, Idle idle) {
  while (std::chrono::steady_clock::now() < deadline) {
    termios now{};
    ::tcgetattr(slave, &now);
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return true;
    }
    if ((now.c_lflag & ECHO) == 0) {
      return false;
    }
    idle();
  }
  return false;
}

// What the terminal still has to show, without waiting for more.
std::string rest_of_screen(int master) {
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  std::string shown;
  char buffer[4096];
  for (ssize_t n = 0; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  return shown;
}

}  // namespace

program_run run_program(const program_options& options) {
  const int in_fd = options.input ? input_file(*options.input) : -1;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if ((options.output_path.empty() && ::pipe(out_pipe) != 0) || ::pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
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
  program_run run;
  drain(out_pipe[0], err_pipe[0], options.read_limit, run.out, run.err);
  ::waitpid(pid, &run.status, 0);
  if (FILE* peak = std::fopen(report, "r")) {
    if (std::fscanf(peak, "%ld", &run.peak_kib) != 1) {
      run.peak_kib = 0;
    }
    std::fclose(peak);
  }
  ::unlink(report);
  return run;
}

terminal_run run_on_terminal(const std::string& input, const std::string& key, bool hang_up) {
  int master = -1;
  int slave = -1;
  open_terminal(master, slave);
  terminal_run run;
  ::tcgetattr(slave, &run.before);
  const int in_fd = input_file(input);
  const pid_t leader = ::fork();
  if (leader == 0) {
    // The session leader, in a shell's place: it takes the terminal, survives its hang-up, runs
    // the program in its own (foreground) process group and passes on how the program ended.
    ::close(master);  // the terminal hangs up when the test closes its side
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::signal(SIGHUP, SIG_IGN);
    const pid_t program = ::fork();
    if (program == 0) {
      ::signal(SIGHUP, SIG_DFL);
      ::dup2(in_fd, STDIN_FILENO);
      const int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
      ::closefrom(STDERR_FILENO + 1);
      exec_program();
    }
    int status = 0;
    ::waitpid(program, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  ::close(in_fd);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  int status = 0;
  bool ended = ended_before_raw_mode(leader, slave, deadline, status, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  if (!ended) {
    // Still waiting a while later: it does not end without a key.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ended = ::waitpid(leader, &status, WNOHANG) == leader;
    run.waited = !ended;
    if (hang_up) {
      ::close(slave);
      ::close(master);
      slave = master = -1;
    } else {
      type(master, key);
    }
  }
  run.exit_code = finish(leader, deadline, ended, status);
  if (master >= 0) {
    ::tcgetattr(slave, &run.after);
    ::ioctl(slave, FIONREAD, &run.left_in_queue);
    run.shown = rest_of_screen(master);
    ::close(master);
    ::close(slave);
  }
  return run;
}

typed_session type_session(const std::vector<std::pair<std::string, std::string>>& lines,
                           const std::string& key) {
  int master = -1;
  int slave = -1;
  open_terminal(master, slave);
  typed_session session;
  ::tcgetattr(slave, &session.before);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    ::closefrom(STDERR_FILENO + 1);
    exec_program();
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // Reads what the terminal shows for up to 10 ms; false once it can show no more.
  const auto show_a_moment = [&] {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 10) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) {
        return false;
      }
      session.screen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  };
  // Reads what the terminal shows until `text` has appeared after `from`, or time runs out.
  const auto show_until = [&](const std::string& text, std::size_t from) {
    while (session.screen.find(text, from) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline && show_a_moment()) {
    }
  };
  std::size_t from = 0;
  for (const auto& [prompt, answer] : lines) {
    show_until(prompt, from);
    from = session.screen.size();
    type(master, answer + "\r");  // Enter
  }
  int status = 0;
  const bool ended = ended_before_raw_mode(pid, slave, deadline, status, show_a_moment);
  if (!ended) {
    type(master, key);
  }
  session.exit_code = finish(pid, deadline, ended, status);
  ::tcgetattr(slave, &session.after);
  session.screen += rest_of_screen(master);
  ::close(master);
  ::close(slave);
  return session;
}

}  // namespace primelist::testing
