#include <unistd.h>

#include "app/dialogue.hpp"
#include "app/input_reader.hpp"
#include "app/output_buffer.hpp"
#include "console/key_wait.hpp"

// Command-line arguments are ignored. The exit status is 1 when standard output could not be
// written, 0 otherwise, whichever key ended the wait and whether or not there was a terminal.
int main() {
  int input_fd = STDIN_FILENO;
  int output_fd = STDOUT_FILENO;
  primelist::input_reader in({primelist::read_descriptor, &input_fd});
  primelist::output_buffer out({primelist::write_descriptor, &output_fd});
  primelist::widen_pipe(output_fd);
  primelist::run_dialogue(in, out, primelist::wait_for_key);
  return out.flush() ? 0 : 1;
}
