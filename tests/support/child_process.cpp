// What every harness that runs the built program shares. The program's path, its runner and
// its line end come from program_paths.hpp, which CMake writes for each test binary: the same
// harness runs this build's program, or a Windows build under wine.

#include "support/child_process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/personality.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "program_paths.hpp"

namespace primelist::testing {
namespace {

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

}  // namespace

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

void exec_program() {
  std::vector<const char*> argv;
  add_program(argv, program_runner, program_path);
  exec(argv);
}

void exec_measured_program(const char* report) {
  std::vector<const char*> argv;
  add_program(argv, peak_memory_runner, peak_memory_path);
  argv.push_back(report);
  add_program(argv, program_runner, program_path);
  exec(argv);
}

bool wait_for_end(pid_t pid, int& status) {
  for (const auto deadline = std::chrono::steady_clock::now() + patience;;) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) {
      return ended == pid;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int exit_code_of(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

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

void limit_stack(long kib) {
#ifdef __linux__
  ::personality(ADDR_NO_RANDOMIZE);
#endif
  const rlim_t bytes = static_cast<rlim_t>(kib) * 1024;
  const rlimit stack{bytes, bytes};
  ::setrlimit(RLIMIT_STACK, &stack);
}

long small_stack_kib() { return program_is_emulated() ? 64 : 12; }

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string last_of(const std::string& text) {
  constexpr std::size_t shown = 200;
  return text.substr(text.size() > shown ? text.size() - shown : 0);
}

bool found_after(const std::string& shown, const std::string& text, std::size_t& seen) {
  const std::size_t at = shown.find(text, seen);
  if (at == std::string::npos) {
    return false;
  }
  seen = at + text.size();
  return true;
}

}  // namespace primelist::testing
