// Feeds arbitrary bytes to the dialogue as its standard input and holds its output to a reference
// built independently of the program's own reader and sieve: the C library's fscanf("%d") and
// fscanf("%s") read the same bytes, and each query's primes are found by walking every candidate
// below the entered number with is_prime. The two must agree byte for byte: the questions in
// order, one per read; every listed number prime, in its query's range and falling strictly; and
// no prime of the range missing.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogue.hpp"
#include "numbers/digits.hpp"
#include "numbers/primality.hpp"
#include "support/memory_io.hpp"

namespace {

using primelist::testing::text_sink;
using primelist::testing::text_source;

// Inputs are kept small in work by the candidates their queries walk, not by their numbers' size,
// so that every digit count is reached: a query a little above a power of ten (1000000100) walks
// few. Candidates below a million are looked up in a table; each one above costs a trial
// division, and so fewer of them are allowed.
constexpr std::int64_t max_candidates = 300000;
constexpr std::int64_t max_candidates_above_table = 3000;
constexpr std::int32_t table_limit = 1000000;

// True when a run of digits in `input` names a number beyond the 32-bit range, which fscanf's %d
// would read with undefined behaviour (the program saturates it): more than 10 significant
// digits, or 10 above 2147483647 (2147483648 after a minus sign). Any run counts, whether or not
// a read takes it as a number.
bool names_a_number_beyond_32_bits(const std::string& input) {
  std::string digits;  // the current run's significant digits
  bool in_run = false;
  bool negative = false;
  for (std::size_t i = 0; i <= input.size(); ++i) {
    const char ch = i < input.size() ? input[i] : ' ';
    if (ch >= '0' && ch <= '9') {
      negative = in_run ? negative : i > 0 && input[i - 1] == '-';
      in_run = true;
      if (!digits.empty() || ch != '0') {
        digits += ch;
      }
      continue;
    }
    const std::string_view most = negative ? "2147483648" : "2147483647";
    if (digits.size() > most.size() || (digits.size() == most.size() && digits > most)) {
      return true;
    }
    digits.clear();
    in_run = false;
  }
  return false;
}

// The numbers the dialogue reads from `input`, one per query, read as the C library reads them.
std::vector<int> entered_numbers(const std::string& input) {
  std::vector<int> numbers;
  std::string copy = input.empty() ? std::string(1, ' ') : input;  // fmemopen wants one byte
  FILE* in = ::fmemopen(copy.data(), copy.size(), "r");
  if (in == nullptr) {
    std::abort();
  }
  char answer = 'y';
  while (answer == 'y') {
    int number = 0;
    (void)std::fscanf(in, "%d", &number);  // a failed read leaves the number 0
    numbers.push_back(number);
    char first[2] = {};
    if (std::fscanf(in, "%1s", first) != 1) {
      break;  // end of input
    }
    (void)std::fscanf(in, "%*[^ \t\n\v\f\r]");  // the rest of the word
    answer = first[0];
  }
  std::fclose(in);
  return numbers;
}

// is_prime for every number below the table's limit, asked once when the fuzzer starts rather
// than for every input: trial division under coverage tracing would take most of each run. Above
// it, is_prime itself, for the few candidates an input may walk there.
bool prime(std::int32_t n) {
  static const std::vector<bool> primes = [] {
    std::vector<bool> table(table_limit);
    for (std::int32_t i = 0; i < table_limit; ++i) {
      table[static_cast<std::size_t>(i)] = primelist::is_prime(i) == 1;
    }
    return table;
  }();
  return n < table_limit ? primes[static_cast<std::size_t>(n)] : primelist::is_prime(n) == 1;
}

// The candidates a query for `entered` walks: from entered - 1 down to the smallest number of its
// digit count, and never below 3; those of them at or above the table's limit.
struct walk_size {
  std::int64_t all;
  std::int64_t above_table;
};
walk_size candidates_of(int entered) {
  std::int64_t lowest = 1;  // the smallest number with entered's digit count
  for (int d = 1; d < primelist::count_digits(entered); ++d) {
    lowest *= 10;
  }
  lowest = std::max<std::int64_t>(lowest, 3);
  const std::int64_t all = std::max<std::int64_t>(std::int64_t{entered} - lowest, 0);
  const std::int64_t above = std::int64_t{entered} - std::max<std::int64_t>(lowest, table_limit);
  return {all, std::clamp<std::int64_t>(above, 0, all)};
}

// The walk over the candidates below `entered`, largest first, as plainly as it can be written.
std::string listing(int entered) {
  std::string text;
  for (auto candidate = static_cast<std::int64_t>(entered) - 1; candidate > 2; --candidate) {
    const auto c = static_cast<std::int32_t>(candidate);
    if (primelist::count_digits(c) < primelist::count_digits(entered)) {
      break;
    }
    if (prime(c)) {
      text += '\n';
      text += std::to_string(c);
    }
  }
  return text;
}

constexpr int stub_key = 7;
int stub_key_code(void* /*context*/) { return stub_key; }
constexpr primelist::key_wait press_stub_key{stub_key_code, nullptr};

}  // namespace

// The name is libFuzzer's.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (names_a_number_beyond_32_bits(input)) {
    return -1;  // not worth keeping in the corpus
  }
  const std::vector<int> numbers = entered_numbers(input);
  walk_size walked{0, 0};
  for (const int n : numbers) {
    const walk_size one = candidates_of(n);
    walked.all += one.all;
    walked.above_table += one.above_table;
  }
  if (walked.all > max_candidates || walked.above_table > max_candidates_above_table) {
    return -1;
  }

  // Small pieces, so that every read also meets refills in the middle of numbers and words.
  text_source source{input, 1 + size % 7};
  text_sink sink;
  auto out = std::make_unique<primelist::output_buffer>(sink.sink());
  auto in = std::make_unique<primelist::input_reader>(source.source(), out.get());
  static const auto primes = std::make_unique<primelist::descending_primes>();
  const int key = primelist::run_dialogue(*in, *out, *primes, press_stub_key);

  std::string expected;
  for (const int n : numbers) {
    expected += primelist::number_question;
    expected += listing(n);
    expected += '\n';
    expected += primelist::continue_question;
  }
  if (key != stub_key || out->failed() || sink.text != expected) {
    std::fprintf(stderr, "dialogue output differs from the reference\nexpected: %s\ngot:      %s\n",
                 expected.c_str(), sink.text.c_str());
    std::abort();
  }
  return 0;
}
