// Who holds a pipe open, found in Linux's /proc: every process's descriptors are links in
// /proc/PID/fd, whose stat() is that of the file they name (a pipe's device and inode), and each
// one's access mode is the "flags" line of /proc/PID/fdinfo/N. Directories are listed with
// getdents64() into static buffers, not opendir(), which would take memory from the heap; the
// program may run on a small stack.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/pipe_readers.hpp"

namespace primelist {
namespace {

// How far up the program's ancestors are looked for; beyond, a reader is taken for none of them.
constexpr std::size_t most_ancestors = 64;

// The fields of /proc/PID/stat that tell a process's state, its parent and its start.
struct process_status {
  char state = 0;
  pid_t parent = 0;
  unsigned long long start = 0;
};

// Reads /proc/PID/stat; false when there is no such process.
bool read_status(pid_t pid, process_status& status) {
  std::array<char, 32> path{};
  (void)std::snprintf(path.data(), path.size(), "/proc/%d/stat", static_cast<int>(pid));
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
  // Field 3 is the state, 4 the parent, 22 the start time.
  for (int number = 3; number < 22 && field != nullptr; ++number) {
    if (number == 4) {
      status.parent = static_cast<pid_t>(std::strtol(field, nullptr, 10));
    }
    field = std::strchr(field, ' ');
    field = field == nullptr ? nullptr : field + 1;
  }
  if (field == nullptr) {
    return false;
  }
  status.start = std::strtoull(field, nullptr, 10);
  return true;
}

// A name of digits alone as a number; -1 for any other name.
long number_named(const char* name) {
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
      const long number = number_named(buffer.data() + at + offsetof(dirent64, d_name));
      if (number >= 0) {
        look(number);
      }
      at += length;
    }
  }
}

// The access mode (O_RDONLY, O_WRONLY or O_RDWR) of process `pid`'s descriptor `fd`, from the
// "flags:" line of /proc/PID/fdinfo/FD; -1 when it cannot be read.
int access_mode(long pid, long fd) {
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
  if (flags == nullptr) {
    return -1;
  }
  return static_cast<int>(std::strtol(flags + 6, nullptr, 8)) & O_ACCMODE;
}

struct ancestors {
  std::array<pid_t, most_ancestors> pids{};
  std::size_t count = 0;

  [[nodiscard]] bool has(pid_t pid) const {
    for (std::size_t i = 0; i < count; ++i) {
      if (pids[i] == pid) {
        return true;
      }
    }
    return false;
  }
};

ancestors ancestors_of_this_process() {
  ancestors found;
  process_status status;
  for (pid_t pid = ::getppid(); pid > 0 && found.count < most_ancestors;
       pid = read_status(pid, status) ? status.parent : 0) {
    found.pids[found.count++] = pid;
  }
  return found;
}

}  // namespace

pipe_holders find_pipe_holders(dev_t device, ino_t inode) {
  pipe_holders found;
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) {
    return found;
  }
  const ancestors above = ancestors_of_this_process();
  const pid_t self = ::getpid();
  // Two listings at once, each in a buffer of its own: the processes, and one's descriptors.
  static std::array<char, 4096> processes{};
  static std::array<char, 4096> descriptors{};
  for_each_numbered(proc, processes, [&](long pid) {
    std::array<char, 32> path{};
    (void)std::snprintf(path.data(), path.size(), "/proc/%ld/fd", pid);
    const int fds = ::open(path.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) {
      return;  // gone, or another user's
    }
    bool reads = false;
    for_each_numbered(fds, descriptors, [&](long fd) {
      std::array<char, 24> name{};
      (void)std::snprintf(name.data(), name.size(), "%ld", fd);
      struct stat file {};
      if (::fstatat(fds, name.data(), &file, 0) != 0 || file.st_dev != device ||
          file.st_ino != inode) {
        return;
      }
      const int mode = access_mode(pid, fd);
      const bool writes = mode == O_WRONLY || mode == O_RDWR;
      if (pid == self) {
        found.other_writers = found.other_writers || (writes && fd > STDERR_FILENO);
        return;
      }
      found.other_writers = found.other_writers || writes;
      reads = reads || mode == O_RDONLY || mode == O_RDWR;
    });
    ::close(fds);
    process_status status;
    if (reads && pid != self && !above.has(static_cast<pid_t>(pid)) &&
        found.reader_count < pipe_holders::most_readers &&
        read_status(static_cast<pid_t>(pid), status)) {
      found.readers[found.reader_count++] = {static_cast<pid_t>(pid), status.start};
    }
  });
  ::close(proc);
  return found;
}

bool still_running(const process_id& process) {
  process_status status;
  return read_status(process.pid, status) && status.start == process.start && status.state != 'Z' &&
         status.state != 'X';
}

}  // namespace primelist
