// The entry point: the standard streams, the sieve and the key wait, in static storage, handed to
// the dialogue.
#include "app/dialogue.hpp"
#include "app/input_reader.hpp"
#include "app/output_buffer.hpp"
#include "app/standard_streams.hpp"
#include "console/key_wait.hpp"
#include "numbers/descending_primes.hpp"

// Command-line arguments are ignored. The exit status is 1 when standard output could not be
// written, 0 otherwise, whichever key ended the wait and whether or not there was a terminal.
int main() {
  // The buffers and the sieve's working memory, under a megabyte, are static: the program runs
  // as well with a small stack (ulimit -s 12).
  static primelist::output_buffer out(primelist::standard_output(), primelist::text_line_end());
  static primelist::input_reader in(primelist::standard_input(), &out);
  static primelist::descending_primes primes;
  // Before the key wait takes the terminal, standard output ends, and the job's other programs
  // (a pager) end.
  const primelist::key_wait key{
      [](void* /*context*/) {
        return primelist::wait_for_key({primelist::end_output_for_key_wait, nullptr});
      },
      nullptr};
  primelist::run_dialogue(in, out, primes, key);
  return out.flush() ? 0 : 1;
}
