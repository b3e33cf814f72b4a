#pragma once

// The built program run once, from start to end, as a script runs it: its standard input from a
// file (or closed, or a slowly fed pipe) and its output captured or digested, with its exit
// status and peak memory. POSIX, with closefrom() (glibc 2.34 and later, the BSDs).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace primelist::testing {

// Output seen as a stream: its size, a hash of all of it, and its first and last bytes, so that
// a test can check hundreds of megabytes without holding them.
struct output_digest {
  static constexpr std::size_t kept = 64;  // bytes kept at each end
  std::size_t size = 0;
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a, 64 bits
  std::string head;
  std::string tail;

  // Takes in the next `n` bytes of the stream, from `data`.
  void add(const char* data, std::size_t n);
};

struct program_run {
  std::string out;       // standard output, when it was captured whole
  output_digest digest;  // standard output, as a stream, when it was digested
  std::string err;       // standard error: the program must never write to it
  int status = 0;        // as waitpid gives it
  long peak_kib = 0;     // peak resident memory
};

// Every member has a default, so that a test names only those it sets: {.input = "50\nn\n"}.
struct program_options {
  std::optional<std::string> input{};  // standard input's content; nothing: it is closed
  std::string output_path{};           // where standard output goes; empty: captured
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

}  // namespace primelist::testing
