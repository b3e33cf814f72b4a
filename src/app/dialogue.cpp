#include "app/dialogue.hpp"

#include <algorithm>
#include <cstddef>

#include "app/prime_lines.hpp"
#include "numbers/descending_primes.hpp"
#include "numbers/digits.hpp"

namespace primelist {

void list_primes_below(std::int32_t entered, output_buffer& out) {
  if (entered <= 3) {
    return;  // no candidate from 3 up lies below it
  }
  const int digits = count_digits(entered);
  std::uint32_t low = 1;
  for (int d = 1; d < digits; ++d) {
    low *= 10;
  }
  low = std::max<std::uint32_t>(low, 3);
  const auto high = static_cast<std::uint32_t>(entered - 1);
  // The sink captures no more than a pointer and a number, so that std::function keeps it in
  // place rather than on the heap.
  for_each_prime_descending(low, high, [&out, digits](std::span<const std::uint32_t> primes) {
    // Lines per reserve(): well within half the output buffer.
    constexpr std::size_t chunk = 4096;
    const auto line = static_cast<std::size_t>(digits) + 1;
    for (std::size_t done = 0; done < primes.size() && !out.failed(); done += chunk) {
      const auto part = primes.subspan(done, std::min(chunk, primes.size() - done));
      char* const start = out.reserve(part.size() * line + prime_lines_slack);
      out.commit(static_cast<std::size_t>(write_prime_lines(part, digits, start) - start));
    }
    return !out.failed();
  });
}

int run_dialogue(input_reader& in, output_buffer& out, key_wait wait_for_key) {
  char answer = 'y';
  while (answer == 'y') {
    out.write(number_question);
    out.flush();
    const std::int32_t entered = read_number(in).value_or(0);
    list_primes_below(entered, out);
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
