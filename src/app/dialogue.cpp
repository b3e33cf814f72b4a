// The dialogue: the questions, the answers read from the input, and each query's listing, made
// a segment of the sieve at a time and written in chunks of its words straight into the output
// buffer, so that nothing is copied twice and the memory stays fixed whatever the query.
#include "app/dialogue.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "app/prime_lines.hpp"
#include "numbers/descending_primes.hpp"
#include "numbers/digits.hpp"
#include "numbers/word_layout.hpp"

namespace primelist {
namespace {

// Words of the sieve per reserve(): their lines, at most one a bit, and the writer's slack stay
// within what the output buffer makes room for.
constexpr std::size_t chunk_words = 128;
static_assert(chunk_words * word_bits * prime_line_writer::max_line_size +
                  prime_line_writer::slack <=
              output_buffer::most_reserved);

// Writes a line for every prime below `entered` that has as many decimal digits as `entered`,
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
  if (entered <= short_listing_limit) {
    out.write(short_listing(low, entered, out.line_end()));
    return;
  }
  // Five digits or more: from 10,000 up, where the sieve's range holds neither 2, 3 nor 5.
  prime_line_writer lines(digits, out.line_end());
  primes.start(low, entered - 1);
  const std::size_t room = chunk_words * word_bits * lines.line_size() + prime_line_writer::slack;
  for (auto segment = primes.next_segment(); !segment.words.empty() && !out.failed();
       segment = primes.next_segment()) {
    // From the top of the segment down, a chunk at a time.
    for (auto words = segment.words; !words.empty() && !out.failed();) {
      const std::size_t n = std::min(chunk_words, words.size());
      words = words.first(words.size() - n);
      char* const start = out.reserve(room);
      char* const end = lines.write_words(segment.part(words.size(), n), start);
      out.commit(static_cast<std::size_t>(end - start));
    }
  }
}

}  // namespace

int run_dialogue(input_reader& in, output_buffer& out, descending_primes& primes,
                 key_wait wait_for_key) {
  char answer = 'y';
  while (answer == 'y') {
    out.write(number_question);
    const std::int32_t entered = read_number(in).value_or(0);
    list_primes_below(entered, primes, out);
    out.write(out.line_end());
    out.write(continue_question);
    const std::optional<char> word = read_word_initial(in);
    if (!word || out.failed()) {
      // Input has ended, and no answer will ever come; or output has failed, and nobody sees
      // the questions any more.
      break;
    }
    answer = *word;
  }
  out.flush();
  return wait_for_key.wait(wait_for_key.context);
}

}  // namespace primelist
