#pragma once

// The program as a coprocess over plain pipes, without a terminal: a test that answers each
// question only once it has read it. POSIX, with closefrom() (glibc 2.34 and later, the BSDs).

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace primelist::testing {

class piped_job {
 public:
  // Starts the program in a new session without a controlling terminal, its standard input and
  // output pipes from and to the test; throws when the pipes cannot be made.
  piped_job();
  piped_job(const piped_job&) = delete;
  piped_job& operator=(const piped_job&) = delete;
  ~piped_job();  // kills the program if it has not ended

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
  // All the program has written so far.
  [[nodiscard]] const std::string& written() const { return written_; }

 private:
  int to_program_ = -1;
  int from_program_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string written_;
  std::size_t seen_ = 0;
};

}  // namespace primelist::testing
