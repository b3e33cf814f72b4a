#pragma once

// The program as a job on a new pseudo-terminal: a session leader stands in for the shell, and
// the program runs in its own process group in the terminal's foreground (or its background).
// The leader restores nothing: it never repairs the terminal's mode after a job, as bash and zsh
// do, which would hide a job that leaves it wrong.
//
// Linux only: the terminal comes from openpty (<pty.h>), a FIFO is put at the job's /dev/tty in a
// mount namespace of its own, a stopped job is seen in /proc/PID/stat, and an orphaned program
// is reparented to the test by prctl(PR_SET_CHILD_SUBREAPER) (or, where that is not to be had,
// as under qemu-user, its end is seen in /proc/PID/stat too).

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace primelist::testing {

// Who reads the program's standard output when it is a pipe (terminal_options::output). The
// programs after it in its pipeline are started as a shell starts them: in the job's process
// group, with the pipe as standard input and the terminal as standard output and error, and
// nothing else open.
enum class output_reader {
  none,    // it is not a pipe
  pager,   // a pager after it: primelist < answers | less, which opens the terminal for its keys
  filter,  // a program after it that ends at the end of its input: primelist < answers | cat
  // A filter, then a pager: primelist < answers | tee f | less (the filter writes to the pager).
  filter_then_pager,
  // A pager in a process substitution, as bash starts one: primelist < answers > >(less). The
  // program's own process starts it before it runs the program, which keeps the pipe's write end
  // on a descriptor of its own too (63).
  substitution,
  parent,  // with parent_in_job, the program's parent, as a shell: x=$(primelist < answers)
  // A process outside the job, in no session of the terminal's, that keeps it open, as a FIFO's
  // reader that another command line started: while :; do cat; done < fifo
  elsewhere,
};

// Every member has a default, so that a test names only those it sets: {.background = true}.
struct terminal_options {
  // Standard input's content, from a file, with standard output and error going nowhere; nothing:
  // the terminal is standard input, output and error, as at an interactive shell.
  std::optional<std::string> input{};
  // Signals the program starts with ignored: SIGHUP as under nohup; SIGINT and SIGQUIT as a
  // shell without job control starts a command with & (a script's). Every other signal that a
  // shell's job gets at its default it starts with there, whatever the test inherited (a CI runner
  // started with & passes SIGINT and SIGQUIT on ignored).
  std::vector<int> ignored_signals{};
  // The job starts in the background (primelist < answers &): the leader keeps the terminal, in
  // the mode of a shell's line editor at its prompt (echo and line editing off).
  bool background = false;
  // The job's /dev/tty is a FIFO, as in some containers (in a mount namespace of its own).
  bool dev_tty_fifo = false;
  // The program's /proc shows no process (an empty file system is mounted over it, in a mount
  // namespace of its own), as where /proc is not mounted.
  bool proc_hidden = false;
  // The program starts with standard input closed: primelist <&-
  bool input_closed = false;
  long stack_kib = 0;  // a stack limit (ulimit -s; see limit_stack()), or 0 for the test's own
  // A limit on the program's descriptors (ulimit -n), or 0 for the test's own: 6 leaves none for
  // a signalfd once the terminal and the notes pipe are open, as on a system without it.
  int descriptor_limit = 0;
  // The program is started, in the job's process group, by a process of the job that stays until
  // end_parent(), as a script stays that starts the program with & (in a script, & leaves it in
  // the script's own group, the terminal's foreground). Once that parent has ended, the job's
  // group is orphaned: no process in the session outside the group is the parent of one in it.
  // Until then the parent tells the test when the program ends, and how.
  bool parent_in_job = false;
  // With parent_in_job: signals the parent ignores itself, as a wrapper that ignores SIGINT and
  // SIGQUIT before it runs the program and waits for it (every other signal at its default).
  std::vector<int> parent_ignored_signals{};
  // With input: standard output is a pipe, read by `output`. The last reader reads it to its end
  // and tells the test (output_read()); a pager, or a reader elsewhere, then stays until
  // end_reader(), as a pager stays until q; a filter ends; the parent waits for the program, as
  // a shell waits for $(...).
  output_reader output = output_reader::none;
  // With parent_in_job and a reader after the program: the parent keeps the pipe's write end
  // open too, as a wrapper that starts the program does (time, sudo) and the shell of
  // { primelist; } | cat: its reader sees no end while the parent lives.
  bool parent_writes_output = false;
  // With a pager after the program: the pipeline's starter (the leader, or the parent with
  // parent_in_job) starts the pager this long after the rest, holding both ends of each of the
  // pipeline's pipes meanwhile, as a shell does that forks the pipeline's programs one by one on
  // a busy machine. With a reader elsewhere: it starts reading this late.
  std::chrono::milliseconds pager_delay{0};
  // A pager opens the terminal by its own path (/dev/pts/N), as less does; with this, as
  // /dev/tty, closed on exec, as a Go program (fzf) opens it.
  bool pager_opens_dev_tty = false;
  // A filter after the program runs in a subshell ({ cat; }), which keeps the terminal on a
  // descriptor of its own, closed on exec, as bash keeps 255.
  bool reader_in_subshell = false;
};

// True when a job's /dev/tty can be replaced here (dev_tty_fifo), and its /proc hidden
// (proc_hidden): each takes a mount namespace.
bool dev_tty_can_be_replaced();
bool proc_can_be_hidden();

// True when the two modes agree on everything the program changes for its wait.
bool same_mode(const termios& a, const termios& b);

class terminal_job {
 public:
  // Starts the program as `options` say, on a new terminal under a new session leader; throws
  // when the terminal or the pipes to the leader cannot be made.
  explicit terminal_job(const terminal_options& options);
  terminal_job(const terminal_job&) = delete;
  terminal_job& operator=(const terminal_job&) = delete;
  ~terminal_job();  // kills the program and its leader if they have not ended

  // Each waits at most `patience`; false when what it waits for did not come.
  bool wait_until_raw();                           // the program waits for a key: echo is off
  bool wait_until_stopped();                       // the program is stopped
  bool wait_until_shown(const std::string& text);  // text appears on the screen, after the last
  // Waits for the program to end (killing it after `patience`): its exit code, or 128 + the
  // signal that ended it.
  int finish();
  [[nodiscard]] bool ended();  // it has ended (looked at without waiting)

  // Types `bytes` at the terminal, waiting for room for at most `patience`; throws when not all
  // of them went in.
  void type(const std::string& bytes) const;
  // Types `bytes` as fast as the terminal takes them in (a paste), for at most `patience`; false
  // when not all of them went in.
  [[nodiscard]] bool paste(const std::string& bytes) const;
  void signal(int signal) const;  // sends `signal` to the program
  // Sets the terminal's mode from outside the job, as a shell puts its own mode back, or as
  // another program (stty) changes it.
  void set_mode(const termios& mode) const;
  void hang_up();  // the terminal goes away
  // With parent_in_job: the program's parent ends, as the script ends, and the program is
  // reparented outside the session, so that the job's group is orphaned: to the test itself,
  // which is a child subreaper meanwhile, and which finish() and ended() then wait for as for its
  // own child; where the test cannot be a subreaper (qemu-user), to whoever the system gives it,
  // and finish() and ended() then see its end in /proc, and take it for an exit with status 0.
  // Ended by `signal`: KILL as when a script is killed, TERM as when a launcher exits (its
  // default action ends the parent). Throws when the program has not been reparented within
  // `patience`.
  void end_parent(int signal = SIGKILL) const;
  // What a shell does, done by the leader: bring_to_foreground() gives the job the terminal and
  // continues it (fg); take_foreground() takes the terminal back, as when a job has stopped.
  // Each throws when the leader does not answer within `patience`.
  void bring_to_foreground() const;
  void take_foreground() const;
  // With output: how many bytes the reader read before it saw the end of the pipe, waiting for it
  // at most `patience`; nothing when it saw no end.
  [[nodiscard]] std::optional<std::size_t> output_read() const;
  void end_reader() const;  // the last reader after the program ends, as a pager quits

  [[nodiscard]] termios mode() const;  // the terminal's mode now
  // What the program's open descriptors are, as /proc/PID/fd names them ("/dev/tty",
  // "pipe:[123]", "anon_inode:[signalfd]"), one a line.
  [[nodiscard]] std::string descriptors() const;
  [[nodiscard]] int queued() const;  // bytes the terminal holds for the next reader
  // Waits at most `patience` until the terminal holds `bytes` for the next reader (typed bytes
  // are taken in a moment after they are written); false when it did not come to hold them.
  [[nodiscard]] bool wait_until_queued(int bytes) const;
  // Reads what the terminal holds for its reader, as a shell in the foreground reads what is
  // typed at its prompt: those bytes.
  [[nodiscard]] std::string read_typed() const;
  std::string screen();  // all the terminal has shown

  termios before{};  // the terminal's mode before the program started

 private:
  void read_screen(std::chrono::milliseconds wait);
  // With parent_in_job: true, with the status, when the parent has told of the program's end,
  // waiting at most `wait_ms` for it.
  bool told_end(int wait_ms);
  [[nodiscard]] bool write_within_patience(const std::string& bytes) const;
  void ask_leader(char command) const;

  int master_ = -1;
  int slave_ = -1;
  int to_leader_ = -1;    // commands for the leader
  int from_leader_ = -1;  // its answer once each is done
  pid_t leader_ = -1;
  pid_t program_ = -1;
  pid_t parent_ = -1;          // the program's parent in its job, with parent_in_job
  mutable pid_t reader_ = -1;  // the last reader of the output, when it is not the parent
  pid_t filter_ = -1;          // with filter_then_pager, the filter
  bool elsewhere_ = false;     // the reader is the test's own child (output_reader::elsewhere)
  bool substituted_ = false;   // the reader is the program's child (output_reader::substitution)
  int output_read_ = -1;       // the reader writes there how much it read, at the end
  bool subreaper_ = false;     // with parent_in_job: the test is the orphaned program's parent
  int program_end_ = -1;       // with parent_in_job: the parent writes the program's status there
  bool ended_ = false;         // the leader has ended (with parent_in_job: the program has)
  int status_ = 0;
  std::string screen_;
  std::size_t seen_ = 0;     // where wait_until_shown looks from
  std::string fifo_folder_;  // holds the FIFO that is the job's /dev/tty, with dev_tty_fifo
};

}  // namespace primelist::testing
