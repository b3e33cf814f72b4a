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

// True when a process outside this program's job, and none of its ancestors, has the pipe or
// FIFO `device` and `inode` (fstat's st_dev and st_ino) open: a FIFO's reader that another
// command line started.
bool held_outside_the_job(dev_t device, ino_t inode);

// True while the shell that started this program's job, the nearest of its ancestors outside its
// process group, holds an end facing one of the group's pipes (it reads what one of the group's
// processes writes, or writes what one reads), as a shell does while it starts a pipeline's
// programs one by one: the next may be a pager. Looked at while the standard streams are still
// this program's.
bool job_still_starting();

// True while another process of this program's job may still use the terminal. That is a process
// of its process group, other than this one and its ancestors (a shell that reads $(primelist)
// waits for this program), that has not ended; except one that shares a pipe with this process
// or with an ancestor in the group, and so cannot end before this program does (cat in
// { primelist; } | cat), unless it has the terminal open by its name /dev/tty, as a pager
// opens it.
bool job_has_others_to_wait_for();

}  // namespace primelist
