#include "app/dialogue.hpp"

#include <algorithm>
#include <cstddef>

#include "app/prime_lines.hpp"
#include "numbers/descending_primes.hpp"
#include "numbers/digits.hpp"

namespace primelist {
namespace {

// Writes "\n%d" for every prime below `entered` that has as many decimal digits as `entered`,
// largest first, never 2. Stops early once `out` has failed.
void list_primes_below(std::int32_t entered, descending_primes& primes, output_buffer& out) {
  if (entered <= 3) {
    return;  // no candidate from 3 up lies below it
  }
  const int digits = count_digits(entered);
  std::int32_t low = 1;
  for (int d = 1; d < digits; ++d) {
    low *= 10;
  }
  primes.start(std::max(low, 3), entered - 1);
  const auto line = static_cast<std::size_t>(digits) + 1;
  static_assert(
      descending_primes::batch_capacity * 11 + prime_lines_slack <= output_buffer::capacity / 2,
      "a batch's lines fit in one reserve()");
  for (auto batch = primes.next(); !batch.empty() && !out.failed(); batch = primes.next()) {
    char* const start = out.reserve(batch.size() * line + prime_lines_slack);
    out.commit(static_cast<std::size_t>(write_prime_lines(batch, digits, start) - start));
  }
}

}  // namespace

int run_dialogue(input_reader& in, output_buffer& out, descending_primes& primes,
                 key_wait wait_for_key) {
  char answer = 'y';
  while (answer == 'y') {
    out.write(number_question);
    out.flush();
    const std::int32_t entered = read_number(in).value_or(0);
    list_primes_below(entered, primes, out);
    out.write(continue_question);
    out.flush();
    const std::optional<char> word = read_word_initial(in);
    if (!word) {
      break;  // input has ended: no answer will ever come
    }
    answer = *word;
  }
  out.flush();
  return wait_for_key();
}

}  // namespace primelist
