#pragma once

// The dialogue the program is: its two questions, and run_dialogue, which takes its input, output,
// sieve and key wait as arguments so that tests and the fuzzer can run it in memory.

#include <string_view>

#include "app/input_reader.hpp"
#include "app/output_buffer.hpp"
#include "numbers/descending_primes.hpp"

namespace primelist {

// The two questions; the continuation question follows a line end.
constexpr std::string_view number_question = "ente rnumber :";
constexpr std::string_view continue_question = "continue(y/n):";

// Waits for one key press and returns its code (or -1 when it cannot wait).
struct key_wait {
  int (*wait)(void* context);
  void* context;
};

// The whole dialogue: asks for a number and lists its primes (found with `primes`), again while
// the answer to the continuation question begins with 'y', until input ends or a write of `out`
// has failed; then flushes `out`, waits for a key and returns its code. Line ends are written as
// `out` has them. `in` should flush `out` before it waits for input, so that each question is
// visible then. Allocates nothing.
int run_dialogue(input_reader& in, output_buffer& out, descending_primes& primes,
                 key_wait wait_for_key);

}  // namespace primelist
