// The program's job as Linux's /proc shows it. Each process's /proc/PID/stat gives its state, its
// parent, its process group and its terminal; its descriptors are links in /proc/PID/fd, whose
// stat() is that of the file they name (a pipe's device and inode, a terminal's device number).
// Directories are listed with getdents64() into static buffers, not opendir(), which would take
// memory from the heap; the program may run on a small stack.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/job_processes.hpp"

namespace primelist {
namespace {

// How far up the program's ancestors are looked for; beyond, a process is taken for none of them.
constexpr std::size_t most_ancestors = 64;
// The pipes kept for one look at the job: those of this process and its ancestors in the group,
// and those of the group's other processes. Beyond, a pipe is not compared.
constexpr std::size_t most_pipes = 256;

// The device number of /dev/tty: a descriptor with it was opened by that name, which a program
// that reads keys from the terminal opens when its standard input is a pipe (a pager).
const dev_t dev_tty_device = makedev(5, 0);

// The fields of /proc/PID/stat that the look at the job uses.
struct process_status {
  char state = 0;
  pid_t parent = 0;
  pid_t group = 0;
  dev_t terminal = 0;  // the controlling terminal's device number, 0 for none
};

// Reads /proc/PID/stat; false when there is no such process to be seen. This process's own is
// read as its first thread's, /proc/PID/task/PID/stat, which has the same group, parent and
// terminal: qemu-user makes up /proc/PID/stat for the program it runs, with its group and its
// terminal 0, but not the task's.
bool read_status(pid_t pid, process_status& status) {
  std::array<char, 48> path{};
  if (pid == ::getpid()) {
    (void)std::snprintf(path.data(), path.size(), "/proc/%d/task/%d/stat", static_cast<int>(pid),
                        static_cast<int>(pid));
  } else {
    (void)std::snprintf(path.data(), path.size(), "/proc/%d/stat", static_cast<int>(pid));
  }
  const int fd = ::open(path.data(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  static std::array<char, 1024> text{};
  const ssize_t n = ::read(fd, text.data(), text.size() - 1);
  ::close(fd);
  if (n <= 0) {
    return false;
  }
  text[static_cast<std::size_t>(n)] = '\0';
  // The name, in parentheses, may hold anything: the fields start after the last ')'.
  const char* field = std::strrchr(text.data(), ')');
  if (field == nullptr || field[1] != ' ') {
    return false;
  }
  field += 2;
  status.state = *field;
  // Field 3 is the state, 4 the parent, 5 the process group, 7 the terminal.
  for (int number = 3; number <= 7 && field != nullptr; ++number) {
    if (number == 4) {
      status.parent = static_cast<pid_t>(std::strtol(field, nullptr, 10));
    } else if (number == 5) {
      status.group = static_cast<pid_t>(std::strtol(field, nullptr, 10));
    } else if (number == 7) {
      status.terminal = static_cast<dev_t>(std::strtoul(field, nullptr, 10));
    }
    field = std::strchr(field, ' ');
    field = field == nullptr ? nullptr : field + 1;
  }
  return field != nullptr;
}

bool has_ended(const process_status& status) { return status.state == 'Z' || status.state == 'X'; }

// An entry's name as the number it spells in decimal digits alone (a process id, a descriptor);
// -1 for any other name (".", "self").
long decimal_name_value(const char* name) {
  if (*name == '\0') {
    return -1;
  }
  long number = 0;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9' || number > 100000000) {
      return -1;
    }
    number = number * 10 + (*name - '0');
  }
  return number;
}

// Calls look(number) for each entry of the folder `fd` named by a number, with `buffer` to list
// it into.
template <typename Look, std::size_t size>
void for_each_numbered(int fd, std::array<char, size>& buffer, Look look) {
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
    if (n <= 0) {
      return;
    }
    for (auto at = static_cast<std::size_t>(0); at < static_cast<std::size_t>(n);) {
      decltype(dirent64::d_reclen) length = 0;
      std::memcpy(&length, buffer.data() + at + offsetof(dirent64, d_reclen), sizeof length);
      const long number = decimal_name_value(buffer.data() + at + offsetof(dirent64, d_name));
      if (number >= 0) {
        look(number);
      }
      at += length;
    }
  }
}

// The ends of a pipe that a descriptor holds, as bits: a FIFO opened for reading and writing
// holds both.
constexpr unsigned read_end = 1;
constexpr unsigned write_end = 2;

// The ends that hold a pipe open against `ends`: a reader's writers, a writer's readers.
constexpr unsigned facing(unsigned ends) {
  return ((ends & read_end) != 0 ? write_end : 0) | ((ends & write_end) != 0 ? read_end : 0);
}

// The status flags of process `pid`'s descriptor `fd` (its access mode, O_CLOEXEC, ...), from
// the "flags:" line of /proc/PID/fdinfo/FD; -1 when it cannot be read.
long descriptor_flags(long pid, long fd) {
  std::array<char, 64> path{};
  (void)std::snprintf(path.data(), path.size(), "/proc/%ld/fdinfo/%ld", pid, fd);
  const int info = ::open(path.data(), O_RDONLY | O_CLOEXEC);
  if (info < 0) {
    return -1;
  }
  std::array<char, 256> text{};
  const ssize_t n = ::read(info, text.data(), text.size() - 1);
  ::close(info);
  const char* flags = n > 0 ? std::strstr(text.data(), "flags:") : nullptr;
  return flags == nullptr ? -1 : std::strtol(flags + 6, nullptr, 8);
}

// The ends of a pipe that a descriptor with `flags` holds; both when they are not known.
unsigned pipe_ends(long flags) {
  const long mode = flags < 0 ? O_RDWR : flags & O_ACCMODE;
  return mode == O_RDONLY ? read_end : mode == O_WRONLY ? write_end : read_end | write_end;
}

struct pipe_ends_held {
  dev_t device = 0;
  ino_t inode = 0;
  unsigned ends = 0;
};

// A set of pipes, each with the ends held of it, bounded: a pipe that does not fit is not kept.
struct pipe_set {
  std::array<pipe_ends_held, most_pipes> pipes{};
  std::size_t count = 0;

  void add(const pipe_ends_held& held) {
    for (std::size_t i = 0; i < count; ++i) {
      if (pipes[i].device == held.device && pipes[i].inode == held.inode) {
        pipes[i].ends |= held.ends;
        return;
      }
    }
    if (count < pipes.size()) {
      pipes[count++] = held;
    }
  }
  // True when the set holds an end of the pipe that faces one of `held`'s ends.
  [[nodiscard]] bool faces(const pipe_ends_held& held) const {
    for (std::size_t i = 0; i < count; ++i) {
      if (pipes[i].device == held.device && pipes[i].inode == held.inode &&
          (pipes[i].ends & facing(held.ends)) != 0) {
        return true;
      }
    }
    return false;
  }
};

// What one process holds open, as far as the look at the job asks.
struct held_files {
  bool seen = false;  // its descriptors could be looked at (not another user's)
  // It holds the terminal where a program reads keys from it: as standard input, by the name
  // /dev/tty, or as a descriptor of its own above the standard streams that it keeps across
  // exec (a pager opens one; a shell keeps its own, bash's 255, closed on exec).
  bool reads_terminal = false;
  bool faces = false;  // an end of a pipe that faces one of the set it was compared with
};

// Lists the descriptors of process `pid`: whether it holds the terminal `terminal` where a
// program reads keys from it, whether it holds an end of a pipe that faces one that `compared`
// holds (a reader of a pipe that `compared` writes to, a writer to one that it reads), and its
// pipes added to `found` (nullptr: kept nowhere).
held_files look_at_files(long pid, dev_t terminal, const pipe_set& compared, pipe_set* found) {
  held_files held;
  std::array<char, 32> path{};
  (void)std::snprintf(path.data(), path.size(), "/proc/%ld/fd", pid);
  const int fds = ::open(path.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fds < 0) {
    return held;  // gone, or another user's
  }
  held.seen = true;
  static std::array<char, 4096> descriptors{};
  for_each_numbered(fds, descriptors, [&](long fd) {
    std::array<char, 24> name{};
    (void)std::snprintf(name.data(), name.size(), "%ld", fd);
    struct stat file {};
    if (::fstatat(fds, name.data(), &file, 0) != 0) {
      return;
    }
    if (S_ISCHR(file.st_mode) && (file.st_rdev == terminal || file.st_rdev == dev_tty_device)) {
      held.reads_terminal = held.reads_terminal || fd == STDIN_FILENO ||
                            file.st_rdev == dev_tty_device ||
                            (fd > STDERR_FILENO && (descriptor_flags(pid, fd) & O_CLOEXEC) == 0);
    } else if (S_ISFIFO(file.st_mode)) {
      const pipe_ends_held pipe{file.st_dev, file.st_ino, pipe_ends(descriptor_flags(pid, fd))};
      held.faces = held.faces || compared.faces(pipe);
      if (found != nullptr) {
        found->add(pipe);
      }
    }
  });
  ::close(fds);
  return held;
}

struct ancestor {
  pid_t pid = 0;
  bool in_group = false;  // in this program's process group
};

struct ancestors {
  std::array<ancestor, most_ancestors> found{};
  std::size_t count = 0;

  [[nodiscard]] bool has(long pid) const {
    for (std::size_t i = 0; i < count; ++i) {
      if (found[i].pid == pid) {
        return true;
      }
    }
    return false;
  }
};

ancestors ancestors_of_this_process() {
  ancestors above;
  const pid_t group = ::getpgrp();
  process_status status;
  for (pid_t pid = ::getppid(); pid > 0 && above.count < most_ancestors && read_status(pid, status);
       pid = status.parent) {
    above.found[above.count++] = {pid, status.group == group};
  }
  return above;
}

// Calls look(pid, status) for each process that /proc shows, with `buffer` to list them into.
template <typename Look>
void for_each_process(std::array<char, 4096>& buffer, Look look) {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) {
    return;
  }
  for_each_numbered(proc, buffer, [&](long pid) {
    process_status status;
    if (read_status(static_cast<pid_t>(pid), status)) {
      look(pid, status);
    }
  });
  ::close(proc);
}

// The processes' listing, apart from each one's descriptors'.
std::array<char, 4096> processes{};

}  // namespace

bool job_in_sight() {
  // /proc/self names this process by its id in the /proc's own namespace.
  std::array<char, 24> self{};
  const ssize_t n = ::readlink("/proc/self", self.data(), self.size() - 1);
  if (n <= 0 || decimal_name_value(self.data()) != ::getpid()) {
    return false;  // no /proc, or another pid namespace's
  }
  // A parent or a process group in a pid namespace above this one has the id 0 here.
  if (::getppid() == 0 || ::getpgrp() == 0) {
    return false;
  }
  process_status first;
  return ::geteuid() == 0 || read_status(1, first);  // hidepid hides root's first process
}

bool read_by_others(dev_t device, ino_t inode) {
  const ancestors above = ancestors_of_this_process();
  const pid_t self = ::getpid();
  static pipe_set written;
  written.count = 0;
  written.add({device, inode, write_end});
  bool held = false;
  for_each_process(processes, [&](long pid, const process_status& status) {
    if (!held && pid != self && !above.has(pid) && !has_ended(status)) {
      held = look_at_files(pid, 0, written, nullptr).faces;
    }
  });
  return held;
}

namespace {

// What one look at the job found.
struct job_look {
  job_others others = job_others::none;
  bool still_starting = false;  // see job_still_starting()
};

job_look look_at_job() {
  job_look found;
  const ancestors above = ancestors_of_this_process();
  const pid_t self = ::getpid();
  const pid_t group = ::getpgrp();
  process_status own;
  if (!read_status(self, own)) {
    return found;
  }
  // The pipes that this process and its ancestors in the group hold: a process that holds an end
  // facing one of theirs (reads what they write, or writes what they read) cannot see the end of
  // that pipe before this program ends.
  static pipe_set ties;
  ties.count = 0;
  look_at_files(self, own.terminal, ties, &ties);
  for (std::size_t i = 0; i < above.count; ++i) {
    if (above.found[i].in_group) {
      look_at_files(above.found[i].pid, own.terminal, ties, &ties);
    }
  }
  static pipe_set group_pipes;
  group_pipes = ties;
  for_each_process(processes, [&](long pid, const process_status& status) {
    if (status.group != group || pid == self || above.has(pid) || has_ended(status)) {
      return;
    }
    const held_files held = look_at_files(pid, own.terminal, ties, &group_pipes);
    if (held.seen && held.faces && held.reads_terminal) {
      found.others = job_others::waiting_for_this;
    } else if ((!held.seen || !held.faces) && found.others == job_others::none) {
      found.others = job_others::running;  // another user's process too: it cannot be seen
    }
  });
  // The nearest ancestor outside the group, the shell that started the job, is still starting
  // its programs while it holds an end facing one of the group's pipes (a shell holds both ends
  // of each pipe of a pipeline until it has started the programs at both): the next may be a
  // pager. A pipe that it passed on to them (its own output) it holds by the same end as they
  // do; what the processes above it hold is none of the job's.
  for (std::size_t i = 0; i < above.count; ++i) {
    if (!above.found[i].in_group) {
      found.still_starting =
          look_at_files(above.found[i].pid, own.terminal, group_pipes, nullptr).faces;
      break;
    }
  }
  return found;
}

}  // namespace

void close_inherited_pipes() {
  const int fds = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fds < 0) {
    return;
  }
  static std::array<char, 4096> descriptors{};
  for_each_numbered(fds, descriptors, [&](long fd) {
    struct stat file {};
    if (fd > STDERR_FILENO && fd != fds && ::fstat(static_cast<int>(fd), &file) == 0 &&
        S_ISFIFO(file.st_mode)) {
      ::close(static_cast<int>(fd));
    }
  });
  ::close(fds);
}

bool job_still_starting() { return look_at_job().still_starting; }

job_others others_in_job() { return look_at_job().others; }

}  // namespace primelist
