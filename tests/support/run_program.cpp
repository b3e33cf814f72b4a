#include "support/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "program_paths.hpp"

namespace primelist::testing {
namespace {

using clock = std::chrono::steady_clock;

// More than any run writes, as a digest (the largest listing is 597 MB) or captured whole: a
// program that writes on past it is taken to be looping.
constexpr std::size_t most_digested = std::size_t{1} << 30;
constexpr std::size_t most_captured = std::size_t{64} << 20;

// The test binaries write to programs that may have closed their input: such a write must fail
// with EPIPE and fail its test, not end the test binary and lose its report. The programs they
// start get SIGPIPE back as a shell would give it to them (an ignored signal stays ignored
// across exec): each child restores it as soon as it is forked.
void default_sigpipe() { ::signal(SIGPIPE, SIG_DFL); }
[[maybe_unused]] const bool sigpipe_ignored = [] {
  ::signal(SIGPIPE, SIG_IGN);
  ::pthread_atfork(nullptr, nullptr, default_sigpipe);
  return true;
}();

int milliseconds_left(clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Waits at most `patience` for the child `pid` to end: true, with its status, when it has.
bool wait_for_end(pid_t pid, int& status) {
  for (const auto deadline = clock::now() + patience;;) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) {
      return ended == pid;
    }
    if (clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The last bytes of `text`, for a failure's report.
std::string last_of(const std::string& text) {
  constexpr std::size_t shown = 200;
  return text.substr(text.size() > shown ? text.size() - shown : 0);
}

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

// Appends `program` to `argv`, under `runner` (an emulator, if it needs one).
void add_program(std::vector<const char*>& argv, const char* const* runner, const char* program) {
  for (; *runner != nullptr; ++runner) {
    argv.push_back(*runner);
  }
  argv.push_back(program);
}

[[noreturn]] void exec(std::vector<const char*> argv) {
  argv.push_back(nullptr);
  ::execv(argv.front(), const_cast<char* const*>(argv.data()));
  ::_exit(127);
}

[[noreturn]] void exec_program() {
  std::vector<const char*> argv;
  add_program(argv, program_runner, program_path);
  exec(argv);
}

// Runs the program under peak_memory, which writes its peak to `report`.
[[noreturn]] void exec_measured_program(const char* report) {
  std::vector<const char*> argv;
  add_program(argv, peak_memory_runner, peak_memory_path);
  argv.push_back(report);
  add_program(argv, program_runner, program_path);
  exec(argv);
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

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

int exit_code_of(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// True when `text` stands in `shown` from `seen` on; `seen` then moves past it.
bool found_after(const std::string& shown, const std::string& text, std::size_t& seen) {
  const std::size_t at = shown.find(text, seen);
  if (at == std::string::npos) {
    return false;
  }
  seen = at + text.size();
  return true;
}

// Gives the calling process a mount namespace of its own in which /dev/tty is the FIFO at
// `fifo`; false when this system does not allow it (no privilege, no user namespaces).
bool put_fifo_at_dev_tty(const char* fifo) {
  if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return false;
  }
  struct stat tty {};
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(fifo, "/dev/tty", nullptr, MS_BIND, nullptr) == 0 &&
         ::stat("/dev/tty", &tty) == 0 && S_ISFIFO(tty.st_mode);
}

// A new folder holding a FIFO named tty; its path.
std::string make_fifo_folder() {
  char folder[] = "/tmp/primelist-tty-XXXXXX";
  if (::mkdtemp(folder) == nullptr || ::mkfifo((std::string(folder) + "/tty").c_str(), 0666) != 0) {
    throw std::runtime_error("making a FIFO failed");
  }
  return folder;
}

void remove_fifo_folder(const std::string& folder) {
  ::unlink((folder + "/tty").c_str());
  ::rmdir(folder.c_str());
}

// The leader's part while its job runs, as a shell's: it waits for the job to end, meanwhile
// doing what the test asks on `commands` ('f': give the job the terminal and continue it; 'b':
// take the terminal back) and answering on `answers` once done. The job's status, as waitpid
// gives it.
int lead_job(pid_t program, int terminal, int commands, int answers) {
  for (;;) {
    int status = 0;
    if (::waitpid(program, &status, WNOHANG) == program) {
      return status;
    }
    pollfd ready{commands, POLLIN, 0};
    if (::poll(&ready, 1, 2) <= 0) {
      continue;
    }
    char command = 0;
    if (::read(commands, &command, 1) != 1) {
      commands = -1;  // the test has gone: poll() only sleeps from now on
      continue;
    }
    if (command == 'f') {
      ::tcsetpgrp(terminal, program);
      ::kill(-program, SIGCONT);
    } else if (command == 'b') {
      ::tcsetpgrp(terminal, ::getpgrp());
    }
    (void)!::write(answers, &command, 1);
  }
}

}  // namespace

bool dev_tty_can_be_replaced() {
  const std::string folder = make_fifo_folder();
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(put_fifo_at_dev_tty((folder + "/tty").c_str()) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  remove_fifo_folder(folder);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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

bool program_is_emulated() { return program_runner[0] != nullptr; }

std::string windows_program_for_cmd() {
  const std::string_view path = windows_program_path;
  if (path.empty()) {
    return {};
  }
  std::string named = "\"Z:";
  for (const char ch : path) {
    named += ch == '/' ? '\\' : ch;
  }
  return named + "\"";
}

std::string as_written(const std::string& text) {
  std::string written;
  for (const char ch : text) {
    written += ch == '\n' ? std::string(program_line_end) : std::string(1, ch);
  }
  return written;
}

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
      const rlim_t bytes = static_cast<rlim_t>(options.stack_kib) * 1024;
      const rlimit stack{bytes, bytes};
      ::setrlimit(RLIMIT_STACK, &stack);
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

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

terminal_job::terminal_job(const terminal_options& options) {
  if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  set_nonblocking(master_);  // typing waits for room, for at most `patience`
  ::tcgetattr(slave_, &before);
  if (options.background) {
    termios line_editor = before;
    line_editor.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    ::tcsetattr(slave_, TCSANOW, &line_editor);
  }
  if (options.dev_tty_fifo) {
    fifo_folder_ = make_fifo_folder();
  }
  const std::string fifo = fifo_folder_ + "/tty";
  const int in_fd = options.input ? input_file(*options.input) : -1;
  int report[2];
  int commands[2];
  int answers[2];
  if (::pipe(report) != 0 || ::pipe(commands) != 0 || ::pipe(answers) != 0) {
    throw std::runtime_error("pipe failed");
  }
  leader_ = ::fork();
  if (leader_ == 0) {
    // The session leader, in a shell's place: it takes the terminal, survives its hang-up, runs
    // the program as a job in its own process group (in the foreground unless asked otherwise)
    // and passes on how it ended.
    ::close(master_);  // the terminal hangs up when the test closes its side
    ::close(report[0]);
    ::close(commands[1]);
    ::close(answers[0]);
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGTTOU, SIG_IGN);  // so that it may hand the terminal to the job and take it back
    const pid_t program = ::fork();
    if (program == 0) {
      ::setpgid(0, 0);
      if (!options.background) {
        ::tcsetpgrp(slave_, ::getpid());  // before the program runs: the job is in front
      }
      ::signal(SIGTTOU, SIG_DFL);
      ::signal(SIGHUP, SIG_DFL);
      if (options.ignored_signal != 0) {
        ::signal(options.ignored_signal, SIG_IGN);
      }
      if (options.dev_tty_fifo && !put_fifo_at_dev_tty(fifo.c_str())) {
        ::_exit(126);
      }
      const rlimit no_core{0, 0};  // QUIT and its kin would write a core file
      ::setrlimit(RLIMIT_CORE, &no_core);
      const int out_fd = in_fd >= 0 ? ::open("/dev/null", O_WRONLY) : slave_;
      ::dup2(in_fd >= 0 ? in_fd : slave_, STDIN_FILENO);
      ::dup2(out_fd, STDOUT_FILENO);
      ::dup2(out_fd, STDERR_FILENO);
      ::closefrom(STDERR_FILENO + 1);
      exec_program();
    }
    ::setpgid(program, program);
    if (!options.background) {
      ::tcsetpgrp(slave_, program);
    }
    (void)!::write(report[1], &program, sizeof program);
    ::close(report[1]);
    ::_exit(exit_code_of(lead_job(program, slave_, commands[0], answers[1])));
  }
  ::close(report[1]);
  ::close(commands[0]);
  ::close(answers[1]);
  to_leader_ = commands[1];
  from_leader_ = answers[0];
  if (in_fd >= 0) {
    ::close(in_fd);
  }
  if (::read(report[0], &program_, sizeof program_) != sizeof program_) {
    program_ = -1;
  }
  ::close(report[0]);
}

terminal_job::~terminal_job() {
  if (!ended_) {
    ::kill(program_, SIGKILL);
    ::kill(leader_, SIGKILL);
    ::waitpid(leader_, &status_, 0);
  }
  if (master_ >= 0) {
    ::close(master_);
    ::close(slave_);
  }
  ::close(to_leader_);
  ::close(from_leader_);
  if (!fifo_folder_.empty()) {
    remove_fifo_folder(fifo_folder_);
  }
}

bool terminal_job::ended() {
  if (!ended_ && ::waitpid(leader_, &status_, WNOHANG) == leader_) {
    ended_ = true;
  }
  return ended_;
}

void terminal_job::read_screen(std::chrono::milliseconds wait) {
  if (master_ < 0) {
    std::this_thread::sleep_for(wait);
    return;
  }
  pollfd ready{master_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(wait.count())) > 0) {
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      screen_.append(buffer, static_cast<std::size_t>(n));
    } else {
      std::this_thread::sleep_for(wait);  // the slave side is closed until the program opens it
    }
  }
}

bool terminal_job::wait_until_raw() {
  for (const auto deadline = clock::now() + patience; clock::now() < deadline;) {
    if ((mode().c_lflag & ECHO) == 0) {
      return true;
    }
    if (ended()) {
      return false;
    }
    read_screen(std::chrono::milliseconds(5));
  }
  return false;
}

bool terminal_job::wait_until_stopped() {
  const std::string stat_path = "/proc/" + std::to_string(program_) + "/stat";
  for (const auto deadline = clock::now() + patience; clock::now() < deadline;) {
    std::string fields;
    std::getline(std::ifstream(stat_path), fields);
    // pid (name) state ...: the state follows the name's closing parenthesis.
    const std::size_t close = fields.rfind(')');
    if (close != std::string::npos && close + 2 < fields.size() && fields[close + 2] == 'T') {
      return true;
    }
    if (ended()) {
      return false;
    }
    read_screen(std::chrono::milliseconds(5));
  }
  return false;
}

bool terminal_job::wait_until_shown(const std::string& text) {
  for (const auto deadline = clock::now() + patience; clock::now() < deadline;) {
    if (found_after(screen_, text, seen_)) {
      return true;
    }
    read_screen(std::chrono::milliseconds(5));
  }
  return false;
}

int terminal_job::finish() {
  for (const auto deadline = clock::now() + patience; !ended() && clock::now() < deadline;) {
    read_screen(std::chrono::milliseconds(5));
  }
  if (!ended()) {
    ::kill(program_, SIGKILL);
    ::waitpid(leader_, &status_, 0);
    ended_ = true;
  }
  return exit_code_of(status_);
}

bool terminal_job::write_within_patience(const std::string& bytes) const {
  std::size_t done = 0;
  for (const auto deadline = clock::now() + patience; done < bytes.size();) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if ((n < 0 && errno != EAGAIN && errno != EINTR) || clock::now() >= deadline) {
      return false;
    }
    pollfd room{master_, POLLOUT, 0};
    ::poll(&room, 1, 10);  // the terminal's buffer is full until the program reads
  }
  return true;
}

void terminal_job::type(const std::string& bytes) const {
  if (!write_within_patience(bytes)) {
    throw std::runtime_error("typing failed");
  }
}

bool terminal_job::paste(const std::string& bytes) const { return write_within_patience(bytes); }

void terminal_job::signal(int signal) const { ::kill(program_, signal); }

void terminal_job::ask_leader(char command) const {
  pollfd answer{from_leader_, POLLIN, 0};
  char done = 0;
  if (::write(to_leader_, &command, 1) != 1 ||
      ::poll(&answer, 1, static_cast<int>(std::chrono::milliseconds(patience).count())) <= 0 ||
      ::read(from_leader_, &done, 1) != 1) {
    throw std::runtime_error("the session leader did not answer");
  }
}

void terminal_job::bring_to_foreground() const { ask_leader('f'); }

void terminal_job::take_foreground() const { ask_leader('b'); }

void terminal_job::set_mode(const termios& mode) const { ::tcsetattr(slave_, TCSANOW, &mode); }

void terminal_job::hang_up() {
  ::close(master_);
  ::close(slave_);
  master_ = slave_ = -1;
}

termios terminal_job::mode() const {
  termios now{};
  ::tcgetattr(slave_, &now);
  return now;
}

int terminal_job::queued() const {
  int count = -1;
  ::ioctl(slave_, FIONREAD, &count);
  return count;
}

std::string terminal_job::screen() {
  for (read_screen(std::chrono::milliseconds(20)); master_ >= 0;) {
    const std::size_t before_read = screen_.size();
    read_screen(std::chrono::milliseconds(0));
    if (screen_.size() == before_read) {
      break;
    }
  }
  return screen_;
}

}  // namespace primelist::testing
