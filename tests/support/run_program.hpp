#pragma once

// Runs the built program as a child process, the way a user, a script or a shell would.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace primelist::testing {

// How long a test waits for something it expects (a question on the screen, the raw mode, the
// end): long enough for a sanitizer build on a busy machine, short enough that a fault fails fast.
constexpr auto patience = std::chrono::seconds(10);

// `text` with each "\n" written as the program under test writes a line end.
std::string as_written(const std::string& text);

// The Windows build that the tests run under wine (PRIMELIST_WINDOWS_PROGRAM) as wine's cmd names
// it: its path on wine's drive Z:, quoted. Empty when the build has none.
std::string windows_program_for_cmd();

// True when the program under test runs under an emulator (qemu-user, wine). qemu-user 7.2
// cannot run some of what the tests do: qemu-x86_64 crashes a program that takes a signal in a
// handler during a blocking read, and neither qemu keeps SIGPIPE ignored for the program it runs.
// Such tests skip themselves there, saying why.
bool program_is_emulated();

// Output seen as a stream: its size, a hash of all of it, and its first and last bytes, so that
// a test can check hundreds of megabytes without holding them.
struct output_digest {
  static constexpr std::size_t kept = 64;  // bytes kept at each end
  std::size_t size = 0;
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a, 64 bits
  std::string head;
  std::string tail;

  void add(const char* data, std::size_t n);
};

struct program_run {
  std::string out;       // standard output, when it was captured whole
  output_digest digest;  // standard output, as a stream, when it was digested
  std::string err;       // standard error: the program must never write to it
  int status = 0;        // as waitpid gives it
  long peak_kib = 0;     // peak resident memory
};

struct program_options {
  std::optional<std::string> input;  // standard input's content; nothing: it is closed
  std::string output_path;           // where standard output goes; empty: captured
  // Captured output is read up to this many bytes, then the pipe is closed, as `head` does.
  std::size_t read_limit = static_cast<std::size_t>(-1);
  bool ignore_sigpipe = false;  // the program starts with SIGPIPE ignored
  bool digest = false;          // keep only the digest of standard output, not all of it
  long stack_kib = 0;           // a stack limit (ulimit -s), or 0 for the test's own
  // Standard input and output are pipes left non-blocking, as some parents leave them: the input
  // is fed a line at a time with pauses, and the output read slowly.
  bool slow_nonblocking_pipes = false;
};

// Runs the program in a new session without a controlling terminal. Kills it and throws, with
// the end of its output so far, when it writes nothing more for `patience` (a program that stops
// reading its input stops there too), writes far more than any test expects, or does not end.
program_run run_program(const program_options& options);

// How a run ended: its exit code, or 128 + the signal that ended it.
int exit_code(const program_run& run);

// The program as a job on a new pseudo-terminal: a session leader stands in for the shell, and
// the program runs in its own process group in the terminal's foreground (or its background).
// The leader restores nothing: it never repairs the terminal's mode after a job, as bash and zsh
// do, which would hide a job that leaves it wrong.
struct terminal_options {
  // Standard input's content, from a file, with standard output and error going nowhere; nothing:
  // the terminal is standard input, output and error, as at an interactive shell.
  std::optional<std::string> input;
  int ignored_signal = 0;  // a signal the program starts with ignored, as under nohup
  // The job starts in the background (primelist < answers &): the leader keeps the terminal, in
  // the mode of a shell's line editor at its prompt (echo and line editing off).
  bool background = false;
  // The job's /dev/tty is a FIFO, as in some containers (in a mount namespace of its own).
  bool dev_tty_fifo = false;
};

// True when a job's /dev/tty can be replaced here (dev_tty_fifo): it takes a mount namespace.
bool dev_tty_can_be_replaced();

class terminal_job {
 public:
  explicit terminal_job(const terminal_options& options);
  terminal_job(const terminal_job&) = delete;
  terminal_job& operator=(const terminal_job&) = delete;
  ~terminal_job();

  // Each waits at most `patience`; false when what it waits for did not come.
  bool wait_until_raw();                           // the program waits for a key: echo is off
  bool wait_until_stopped();                       // the program is stopped
  bool wait_until_shown(const std::string& text);  // text appears on the screen, after the last
  // Waits for the program to end (killing it after `patience`): its exit code, or 128 + the
  // signal that ended it.
  int finish();
  [[nodiscard]] bool ended();  // it has ended (looked at without waiting)

  void type(const std::string& bytes) const;
  // Types `bytes` as fast as the terminal takes them in (a paste), for at most `patience`; false
  // when not all of them went in.
  [[nodiscard]] bool paste(const std::string& bytes) const;
  void signal(int signal) const;
  // Sets the terminal's mode from outside the job, as a shell puts its own mode back, or as
  // another program (stty) changes it.
  void set_mode(const termios& mode) const;
  void hang_up();  // the terminal goes away
  // What a shell does, done by the leader: bring_to_foreground() gives the job the terminal and
  // continues it (fg); take_foreground() takes the terminal back, as when a job has stopped.
  void bring_to_foreground() const;
  void take_foreground() const;

  [[nodiscard]] termios mode() const;
  [[nodiscard]] int queued() const;  // bytes the terminal holds for the next reader
  std::string screen();              // all the terminal has shown

  termios before{};  // the terminal's mode before the program started

 private:
  void read_screen(std::chrono::milliseconds wait);
  [[nodiscard]] bool write_within_patience(const std::string& bytes) const;
  void ask_leader(char command) const;

  int master_ = -1;
  int slave_ = -1;
  int to_leader_ = -1;    // commands for the leader
  int from_leader_ = -1;  // its answer once each is done
  pid_t leader_ = -1;
  pid_t program_ = -1;
  bool ended_ = false;
  int status_ = 0;
  std::string screen_;
  std::size_t seen_ = 0;     // where wait_until_shown looks from
  std::string fifo_folder_;  // holds the FIFO that is the job's /dev/tty, with dev_tty_fifo
};

// The program as a coprocess over plain pipes, without a terminal: a test that answers each
// question only once it has read it.
class piped_job {
 public:
  piped_job();
  piped_job(const piped_job&) = delete;
  piped_job& operator=(const piped_job&) = delete;
  ~piped_job();

  // Reads what the program writes until `text` has come, after what the last call saw; false
  // when it did not come within `patience` (or the program wrote far more than any test
  // expects).
  bool wait_until_written(const std::string& text);
  // Writes `bytes` to the program's input; throws when it has closed its input, or stops reading
  // for `patience`.
  void type(const std::string& bytes) const;
  // Closes its input and waits for the end: its exit code or 128 + the signal. Kills it and
  // throws when it does not end within `patience`.
  int finish();
  [[nodiscard]] const std::string& written() const { return written_; }

 private:
  int to_program_ = -1;
  int from_program_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string written_;
  std::size_t seen_ = 0;
};

// True when the two modes agree on everything the program changes for its wait.
bool same_mode(const termios& a, const termios& b);

}  // namespace primelist::testing
