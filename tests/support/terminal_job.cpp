// The terminal job: the test holds the pseudo-terminal's master side, and a forked session leader
// takes the terminal, runs the program as its job and, on the test's command over a pipe, moves
// the job between foreground and background as a shell does. The leader never touches the
// terminal's mode, so that whatever mode the job leaves is what the test sees.

#include "support/terminal_job.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.hpp"

namespace primelist::testing {
namespace {

using clock = std::chrono::steady_clock;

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

// Gives the calling process a mount namespace of its own in which /proc is an empty file system;
// false when this system does not allow it.
bool hide_proc() {
  if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return false;
  }
  struct stat self {};
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0 && ::stat("/proc/self", &self) != 0;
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

// The fields of /proc/PID/stat after the process's name, which is in parentheses: its state,
// its parent, ...; empty when there is no such process.
std::string stat_fields(pid_t pid) {
  std::string fields;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), fields);
  const std::size_t close = fields.rfind(')');
  return close == std::string::npos || close + 2 >= fields.size() ? std::string{}
                                                                  : fields.substr(close + 2);
}

// A process's state (R, S, T, Z, ...), or 0 when there is no such process.
char process_state(pid_t pid) {
  const std::string fields = stat_fields(pid);
  return fields.empty() ? '\0' : fields[0];
}

// A process's parent, or 0 when there is no such process.
pid_t parent_of(pid_t pid) {
  const std::string fields = stat_fields(pid);
  return fields.size() > 2 ? static_cast<pid_t>(std::atoi(fields.c_str() + 2)) : 0;
}

[[noreturn]] void run_reader(const terminal_options& options, output_reader kind, pid_t job, int in,
                             int out, int terminal, int report);

// In the forked child that becomes the program, in its job's process group already: the
// signals and descriptors a shell gives a job, then the program. With output_reader::substitution
// it first starts the pager that reads `output` and tells `report`.
[[noreturn]] void start_program(const terminal_options& options, int in_fd,
                                const std::array<int, 2>& output, int report,
                                const std::string& fifo, int terminal) {
  const int out_pipe = output[1];
  if (options.output == output_reader::substitution) {
    if (::fork() == 0) {
      run_reader(options, output_reader::pager, ::getpgrp(), output[0], -1, terminal, report);
    }
    ::close(output[0]);
  }
  for (const int s : {SIGTTOU, SIGHUP, SIGINT, SIGQUIT}) {
    ::signal(s, SIG_DFL);
  }
  for (const int s : options.ignored_signals) {
    ::signal(s, SIG_IGN);
  }
  if ((options.dev_tty_fifo && !put_fifo_at_dev_tty(fifo.c_str())) ||
      (options.proc_hidden && !hide_proc())) {
    ::_exit(126);
  }
  const rlimit no_core{0, 0};  // QUIT and its kin would write a core file
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (options.stack_kib > 0) {
    limit_stack(options.stack_kib);
  }
  if (options.descriptor_limit > 0) {
    const auto most = static_cast<rlim_t>(options.descriptor_limit);
    const rlimit descriptors{most, most};
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
  }
  const int out_fd = out_pipe >= 0 ? out_pipe
                     : in_fd >= 0  ? ::open("/dev/null", O_WRONLY)
                                   : terminal;
  ::dup2(in_fd >= 0 ? in_fd : terminal, STDIN_FILENO);
  ::dup2(out_fd, STDOUT_FILENO);
  ::dup2(out_fd, STDERR_FILENO);
  ::closefrom(STDERR_FILENO + 1);
  if (options.output == output_reader::substitution) {
    constexpr int substitution_fd = 63;  // bash's /dev/fd/63
    ::dup2(STDOUT_FILENO, substitution_fd);
  }
  if (options.input_closed) {
    ::close(STDIN_FILENO);
  }
  exec_program();
}

// In a forked child: `fds` become its descriptors 0, 1, 2, ... in that order (-1: left closed),
// and every other descriptor is closed.
template <std::size_t count>
void place_descriptors(const std::array<int, count>& fds) {
  constexpr int out_of_the_way = 64;  // above every descriptor of the test's
  std::array<int, count> moved{};
  for (std::size_t i = 0; i < count; ++i) {
    moved[i] = fds[i] >= 0 ? ::fcntl(fds[i], F_DUPFD, out_of_the_way) : -1;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (moved[i] >= 0) {
      ::dup2(moved[i], static_cast<int>(i));
    } else {
      ::close(static_cast<int>(i));
    }
  }
  ::closefrom(static_cast<int>(count));
}

// A reader of the program's output: reads `fd` to its end, writes to `report` how many bytes it
// read.
void read_to_end(int fd, int report) {
  std::size_t total = 0;
  std::array<char, 4096> buffer{};
  for (ssize_t n = 0; (n = ::read(fd, buffer.data(), buffer.size())) != 0;) {
    if (n < 0 && errno != EINTR) {
      break;
    }
    total += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  (void)!::write(report, &total, sizeof total);
}

// In a forked child: a reader of the program's output, as `kind` says, in the job's process
// group `job` (0: outside the job, where it stays in the test's own), reading `in`, writing to
// `out` (-1: the terminal `terminal`) and telling `report` (-1: no one) how much it read. A pager
// opens the terminal for its keys (as options.pager_opens_dev_tty says); it reads its input to
// the end, then stays, as a pager stays until q. A filter passes its input on and ends at its
// end, keeping the terminal as a subshell does (options.reader_in_subshell); a reader elsewhere
// reads to the end and stays.
[[noreturn]] void run_reader(const terminal_options& options, output_reader kind, pid_t job, int in,
                             int out, int terminal, int report) {
  if (job > 0) {
    ::setpgid(0, job);
  }
  place_descriptors(std::array{in, out >= 0 ? out : terminal, terminal, report});
  const bool by_dev_tty = options.pager_opens_dev_tty;
  if (kind == output_reader::pager) {
    std::array<char, 64> own_path{};
    const bool named =
        !by_dev_tty && ::ttyname_r(STDERR_FILENO, own_path.data(), own_path.size()) == 0;
    (void)::open(named ? own_path.data() : "/dev/tty", by_dev_tty ? O_RDWR | O_CLOEXEC : O_RDONLY);
  } else if (kind == output_reader::filter && options.reader_in_subshell) {
    constexpr int shell_terminal_fd = 255;  // bash's own descriptor of the terminal
    (void)::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, shell_terminal_fd);
  }
  std::size_t total = 0;
  std::array<char, 4096> buffer{};
  for (ssize_t n = 0; (n = ::read(STDIN_FILENO, buffer.data(), buffer.size())) != 0;) {
    if (n < 0 && errno != EINTR) {
      break;
    }
    if (n > 0 && kind == output_reader::filter) {
      (void)!::write(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(n));
    }
    total += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  if (report >= 0) {
    (void)!::write(3, &total, sizeof total);
  }
  if (kind == output_reader::filter) {
    ::_exit(0);
  }
  for (;;) {
    ::pause();
  }
}

// The programs after the program in its pipeline, started by its starter (the leader, or the
// parent in the job) in the job's process group `job`, as `options.output` says: a pager or a
// filter reading `output`, or a filter reading `output` that writes to `passed`, then a pager
// reading that; the last tells `report` how much it read. As a shell, the starter closes its
// copy of the output's read end once it has started its reader (`output[0]` becomes -1), and
// holds both ends of the pipe to a pager until it has started the pager. Their ids: the
// filter's before a pager, and the last's (-1: none).
std::array<pid_t, 2> start_readers(const terminal_options& options, pid_t job,
                                   std::array<int, 2>& output, const std::array<int, 2>& passed,
                                   int terminal, int report) {
  std::array<pid_t, 2> pids{-1, -1};
  const auto start = [&](output_reader kind, int in, int out, int told) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      run_reader(options, kind, job, in, out, terminal, told);
    }
    ::setpgid(pid, job);
    return pid;
  };
  switch (options.output) {
    case output_reader::pager:
    case output_reader::filter:
      std::this_thread::sleep_for(options.pager_delay);
      pids[1] = start(options.output, output[0], -1, report);
      ::close(output[0]);
      output[0] = -1;
      break;
    case output_reader::filter_then_pager:
      pids[0] = start(output_reader::filter, output[0], passed[1], -1);
      ::close(output[0]);
      output[0] = -1;
      std::this_thread::sleep_for(options.pager_delay);
      pids[1] = start(output_reader::pager, passed[0], -1, report);
      break;
    default:
      break;
  }
  return pids;
}

bool read_beside(output_reader reader) {
  return reader == output_reader::pager || reader == output_reader::filter ||
         reader == output_reader::filter_then_pager;
}

// The leader's part while its job runs, as a shell's: it waits for the job to end, meanwhile
// doing what the test asks on `commands` ('f': give the job the terminal and continue it; 'b':
// take the terminal back) and answering on `answers` once done. `job` is the leader's child in
// the job, whose status (as waitpid gives it) it returns; with `outlive_job`, it stays on once
// that child has ended, until the test has gone, as a shell stays after a script.
int lead_job(pid_t job, bool outlive_job, int terminal, int commands, int answers) {
  int status = 0;
  for (bool job_ended = false;;) {
    job_ended = job_ended || ::waitpid(job, &status, WNOHANG) == job;
    if (job_ended && (!outlive_job || commands < 0)) {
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
      ::tcsetpgrp(terminal, job);
      ::kill(-job, SIGCONT);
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

bool proc_can_be_hidden() {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(hide_proc() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
  int program_end[2];
  int reader_told[2];
  std::array<int, 2> output{-1, -1};  // the program's standard output, with a reader
  std::array<int, 2> passed{-1, -1};  // from a filter after the program to a pager
  if (::pipe(report) != 0 || ::pipe(commands) != 0 || ::pipe(answers) != 0 ||
      ::pipe(program_end) != 0 || ::pipe(reader_told) != 0 ||
      (options.output != output_reader::none && ::pipe(output.data()) != 0) ||
      (options.output == output_reader::filter_then_pager && ::pipe(passed.data()) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  if (options.output == output_reader::elsewhere) {
    // Started by the test, before the session: no process of the job's, nor of its terminal's.
    reader_ = ::fork();
    if (reader_ == 0) {
      ::close(output[1]);  // a FIFO's reader holds no write end
      std::this_thread::sleep_for(options.pager_delay);
      run_reader(options, options.output, 0, output[0], -1, ::open("/dev/null", O_WRONLY),
                 reader_told[1]);
    }
    elsewhere_ = true;
  }
  // With parent_in_job, an orphaned program is reparented to the nearest child subreaper among
  // its ancestors: the test itself, outside the job's session, where it may be one.
  subreaper_ = options.parent_in_job && ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  leader_ = ::fork();
  if (leader_ == 0) {
    // The session leader, in a shell's place: it takes the terminal, survives its hang-up, runs
    // the program as a job in its own process group (in the foreground unless asked otherwise)
    // and passes on how it ended.
    ::close(master_);  // the terminal hangs up when the test closes its side
    ::close(report[0]);
    ::close(commands[1]);
    ::close(answers[0]);
    ::close(program_end[0]);
    ::close(reader_told[0]);
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGTTOU, SIG_IGN);  // so that it may hand the terminal to the job and take it back
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      for (const int s : {SIGINT, SIGQUIT}) {
        ::signal(s, SIG_DFL);  // as a job-control shell starts a job, whatever the test inherited
      }
      for (const int s : options.parent_ignored_signals) {
        ::signal(s, SIG_IGN);
      }
      if (!options.background) {
        ::tcsetpgrp(slave_, ::getpid());  // before the program runs: the job is in front
      }
      if (!options.parent_in_job) {
        start_program(options, in_fd, output, reader_told[1], fifo, slave_);
      }
      // The program's parent in the job: it stays until the test ends it, and tells the test
      // when the program ends meanwhile, with its status. It starts the readers after the
      // program, or is the reader itself.
      std::array<pid_t, 4> pids = {::getpid(), ::fork(), -1, -1};
      if (pids[1] == 0) {
        start_program(options, in_fd, output, reader_told[1], fifo, slave_);
      }
      if (read_beside(options.output)) {
        const auto readers =
            start_readers(options, pids[0], output, passed, slave_, reader_told[1]);
        pids[2] = readers[1];
        pids[3] = readers[0];
      }
      if (!options.parent_writes_output) {
        ::close(output[1]);
      }
      if (options.output != output_reader::parent && output[0] >= 0) {
        ::close(output[0]);
      }
      ::close(passed[0]);
      ::close(passed[1]);
      (void)!::write(report[1], pids.data(), sizeof pids);
      if (options.output == output_reader::parent) {
        read_to_end(output[0], reader_told[1]);
      }
      int status = 0;
      if (::waitpid(pids[1], &status, 0) == pids[1]) {
        (void)!::write(program_end[1], &status, sizeof status);
      }
      for (;;) {
        ::pause();
      }
    }
    ::setpgid(job, job);
    if (!options.background) {
      ::tcsetpgrp(slave_, job);
    }
    if (!options.parent_in_job) {
      std::array<pid_t, 4> pids = {job, job, -1, -1};
      if (read_beside(options.output)) {
        const auto readers = start_readers(options, job, output, passed, slave_, reader_told[1]);
        pids[2] = readers[1];
        pids[3] = readers[0];
      }
      (void)!::write(report[1], pids.data(), sizeof pids);
    }
    for (const int fd : {output[0], output[1], passed[0], passed[1]}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
    ::close(report[1]);
    ::_exit(exit_code_of(lead_job(job, options.parent_in_job, slave_, commands[0], answers[1])));
  }
  ::close(report[1]);
  ::close(commands[0]);
  ::close(answers[1]);
  ::close(program_end[1]);
  program_end_ = program_end[0];
  ::close(reader_told[1]);
  output_read_ = reader_told[0];
  for (const int fd : {output[0], output[1], passed[0], passed[1]}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  to_leader_ = commands[1];
  from_leader_ = answers[0];
  if (in_fd >= 0) {
    ::close(in_fd);
  }
  // The program's parent in the job, the program, and the readers after it.
  std::array<pid_t, 4> pids = {-1, -1, -1, -1};
  (void)!::read(report[0], pids.data(), sizeof pids);
  ::close(report[0]);
  if (options.parent_in_job) {
    parent_ = pids[0];
  }
  program_ = pids[1];
  if (options.output != output_reader::elsewhere) {
    reader_ = pids[2];
  }
  substituted_ = options.output == output_reader::substitution;
  filter_ = pids[3];
}

terminal_job::~terminal_job() {
  end_reader();
  if (filter_ > 0) {
    ::kill(filter_, SIGKILL);
  }
  if (parent_ >= 0) {
    // The program and its parent end (the leader, which stays, reaps the parent); the program is
    // then the test's to reap, once reparented to it, when the test is its subreaper.
    ::kill(program_, SIGKILL);
    ::kill(parent_, SIGKILL);
    for (const auto deadline = clock::now() + patience;
         subreaper_ && !ended_ && ::waitpid(program_, nullptr, WNOHANG) != program_ &&
         clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(leader_, SIGKILL);
    ::waitpid(leader_, nullptr, 0);
    if (subreaper_) {
      ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
  } else if (!ended_) {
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
  ::close(program_end_);
  ::close(output_read_);
  if (!fifo_folder_.empty()) {
    remove_fifo_folder(fifo_folder_);
  }
  if (elsewhere_) {
    ::waitpid(reader_, nullptr, 0);  // the test's own child
  }
}

bool terminal_job::ended() {
  if (ended_) {
    return true;
  }
  if (parent_ >= 0 && told_end(0)) {
    return true;  // it ended while its parent was there
  }
  if (parent_ >= 0 && !subreaper_) {
    // An orphan of the system's: it has ended when it has gone, or is a zombie. Gone, it may
    // have been its parent's still, which then tells how it ended.
    const char state = process_state(program_);
    if (state == 0 && told_end(100)) {
      return true;
    }
    ended_ = state == 0 || state == 'Z' || state == 'X';
    status_ = 0;
    return ended_;
  }
  // With parent_in_job the program is the test's child only after end_parent(): before, waitpid
  // finds no such child, and it has not ended as far as the test can tell.
  const pid_t waited = parent_ >= 0 ? program_ : leader_;
  ended_ = ::waitpid(waited, &status_, WNOHANG) == waited;
  return ended_;
}

bool terminal_job::told_end(int wait_ms) {
  pollfd told{program_end_, POLLIN, 0};
  ended_ = ::poll(&told, 1, wait_ms) > 0 &&
           ::read(program_end_, &status_, sizeof status_) == sizeof status_;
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
  for (const auto deadline = clock::now() + patience; clock::now() < deadline;) {
    if (process_state(program_) == 'T') {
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
    if (parent_ >= 0) {
      if (subreaper_) {
        ::waitpid(program_, nullptr, 0);  // the test's once reparented; before, its parent's
      }
      status_ = SIGKILL;  // as waitpid gives a child that SIGKILL ended
    } else {
      ::waitpid(leader_, &status_, 0);
    }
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

std::optional<std::size_t> terminal_job::output_read() const {
  pollfd told{output_read_, POLLIN, 0};
  std::size_t bytes = 0;
  if (::poll(&told, 1, static_cast<int>(std::chrono::milliseconds(patience).count())) > 0 &&
      ::read(output_read_, &bytes, sizeof bytes) == sizeof bytes) {
    return bytes;
  }
  return std::nullopt;
}

void terminal_job::end_reader() const {
  if (substituted_ && reader_ < 0) {
    // The program's child, which the test finds among its children.
    const std::string task =
        "/proc/" + std::to_string(program_) + "/task/" + std::to_string(program_) + "/children";
    std::ifstream(task) >> reader_;
  }
  if (reader_ > 0) {
    ::kill(reader_, SIGKILL);
  }
}

void terminal_job::bring_to_foreground() const { ask_leader('f'); }

void terminal_job::take_foreground() const { ask_leader('b'); }

void terminal_job::end_parent(int signal) const {
  ::kill(parent_, signal);
  for (const auto deadline = clock::now() + patience; clock::now() < deadline;) {
    const pid_t now = parent_of(program_);
    if (now != parent_ && now != 0 && (!subreaper_ || now == ::getpid())) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  throw std::runtime_error("the program was not reparented");
}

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

std::string terminal_job::descriptors() const {
  const std::string folder = "/proc/" + std::to_string(program_) + "/fd/";
  std::string names;
  for (int fd = 0; fd < 64; ++fd) {
    std::array<char, 256> name{};
    const ssize_t n =
        ::readlink((folder + std::to_string(fd)).c_str(), name.data(), name.size() - 1);
    if (n > 0) {
      names.append(name.data(), static_cast<std::size_t>(n)) += '\n';
    }
  }
  return names;
}

int terminal_job::queued() const {
  int count = -1;
  ::ioctl(slave_, FIONREAD, &count);
  return count;
}

bool terminal_job::wait_until_queued(int bytes) const {
  for (const auto deadline = clock::now() + patience; clock::now() < deadline;) {
    if (queued() == bytes) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::string terminal_job::read_typed() const {
  std::string typed(static_cast<std::size_t>(std::max(queued(), 0)), '\0');
  for (std::size_t done = 0; done < typed.size();) {
    const ssize_t n = ::read(slave_, typed.data() + done, typed.size() - done);
    if (n <= 0) {
      typed.resize(done);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return typed;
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
