#pragma once

// The other processes of the program's job, as Linux's /proc shows them: those that may still
// use the terminal, which the key wait waits for, and the readers of its output outside the job.
// Linux only (job_processes_linux.cpp); the standard streams use it before the key wait.
//
// A job is a process group: a shell puts every program of a command line (a pipeline's, a
// process substitution's) in one group, and gives that group the terminal.

#include <sys/types.h>

namespace primelist {

// True when /proc shows this program every process that may be in its job: it is mounted, it
// belongs to this program's pid namespace (the program sees its parent and its process group),
// and it hides no other user's processes (hidepid: the first process of the namespace, root's,
// can be looked at).
bool job_in_sight();

// True when a process other than this one and its ancestors has the pipe or FIFO `device` and
// `inode` (fstat's st_dev and st_ino) open for reading: a program after this one in its pipeline,
// or a FIFO's reader that another command line started. (An ancestor that reads it, as a shell
// reads $(primelist), may read only once this program has ended.)
bool read_by_others(dev_t device, ino_t inode);

// Closes this process's pipes and FIFOs above the standard streams: descriptors that it
// inherited and does not use, whose readers would see no end of them while it runs (bash leaves
// a process substitution's write end open in the command: primelist > >(less) holds it as 63).
void close_inherited_pipes();

// True while the shell that started this program's job, the nearest of its ancestors outside its
// process group, holds an end facing one of the group's pipes (it reads what one of the group's
// processes writes, or writes what one reads), as a shell does while it starts a pipeline's
// programs one by one: the next may be a pager. Looked at while the standard streams are still
// this program's.
bool job_still_starting();

// What else of this program's job may still use the terminal (others_in_job()).
enum class job_others {
  none,
  // Another process of its process group runs, other than this one and its ancestors (a shell
  // that reads $(primelist) waits for this program), that has not ended: wait for it. Not one
  // that holds an end facing a pipe of this process or of an ancestor in the group, which cannot
  // end before this program does (cat in { primelist; } | cat)...
  running,
  // ...unless such a process holds the terminal where a program reads keys from it: as its
  // standard input, by the name /dev/tty, or on a descriptor of its own above the standard
  // streams, as a pager opens one (a shell's own, closed on exec, does not count). That one is
  // a pager that waits for this program ({ primelist; echo; } | less): the terminal is its,
  // and no key wait can come before it ends.
  waiting_for_this,
};

job_others others_in_job();

}  // namespace primelist
