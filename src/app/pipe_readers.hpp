#pragma once

// Who holds a pipe open, as Linux's /proc shows it: the processes that may read it, and whether
// any other may write to it. Linux only (pipe_readers_linux.cpp); the standard streams use it to
// wait for the readers of their output before the key wait.

#include <sys/types.h>

#include <array>
#include <cstddef>

namespace primelist {

// A process, told from a later one given the same id by its start time.
struct process_id {
  pid_t pid = 0;
  unsigned long long start = 0;  // in clock ticks after boot, as /proc/PID/stat gives it
};

struct pipe_holders {
  static constexpr std::size_t most_readers = 16;  // more are not waited for
  std::array<process_id, most_readers> readers{};
  std::size_t reader_count = 0;
  // A process other than this one may write to the pipe (a wrapper that started the program, as
  // time and sudo do): its readers see no end of it while that process lives. Also when this
  // process has it open beyond its standard output and error.
  bool other_writers = false;
};

// The holders of the pipe `device` and `inode` (fstat's st_dev and st_ino): the processes other
// than this one and its ancestors that have it open for reading (an ancestor that reads it, as a
// shell reads $(primelist), waits for this process to end), and whether another may write to it.
// Processes whose descriptors this one may not look at (another user's) are not found.
pipe_holders find_pipe_holders(dev_t device, ino_t inode);

// True while `process` runs: it has neither ended (a zombie has) nor been replaced by another of
// the same id.
bool still_running(const process_id& process);

}  // namespace primelist
