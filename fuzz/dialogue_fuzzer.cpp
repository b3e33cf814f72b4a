// Feeds arbitrary bytes to the dialogue as its standard input and holds its output to a reference
// built independently of the program's own reader and sieve: the C library's fscanf("%d") and
// fscanf("%s") read the same bytes, and each query's primes are found by walking every candidate
// below the entered number with is_prime. The two must agree byte for byte: the questions in
// order, one per read; every listed number prime, in its query's range and falling strictly; and
// no prime of the range missing.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogue.hpp"
#include "numbers/digits.hpp"
#include "numbers/primality.hpp"
#include "support/memory_io.hpp"

namespace {

using primelist::testing::text_sink;
using primelist::testing::text_source;

// Inputs are kept small in work: no number of more than this many significant digits (which
// also keeps fscanf's %d, undefined on overflow, well defined), and no more candidates to walk
// than this over all queries.
constexpr std::size_t max_significant_digits = 6;  // numbers below 10^6
constexpr std::int64_t max_candidates = 300000;

bool names_a_large_number(const std::string& input) {
  std::size_t significant = 0;
  bool leading = true;
  for (const char ch : input) {
    if (ch >= '0' && ch <= '9') {
      leading = leading && ch == '0';
      significant += leading ? 0 : 1;
      if (significant > max_significant_digits) {
        return true;
      }
    } else {
      significant = 0;
      leading = true;
    }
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

// is_prime for every number an input may name, asked once when the fuzzer starts rather than
// for every input: trial division under coverage tracing would take most of each run.
bool prime_below_a_million(std::int32_t n) {
  constexpr std::int32_t limit = 1000000;
  static const std::vector<bool> primes = [] {
    std::vector<bool> table(limit);
    for (std::int32_t i = 0; i < limit; ++i) {
      table[static_cast<std::size_t>(i)] = primelist::is_prime(i) == 1;
    }
    return table;
  }();
  return primes[static_cast<std::size_t>(n)];
}

// The walk over the candidates below `entered`, largest first, as plainly as it can be written.
std::string listing(int entered) {
  std::string text;
  for (auto candidate = static_cast<std::int64_t>(entered) - 1; candidate > 2; --candidate) {
    const auto c = static_cast<std::int32_t>(candidate);
    if (primelist::count_digits(c) < primelist::count_digits(entered)) {
      break;
    }
    if (prime_below_a_million(c)) {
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
  if (names_a_large_number(input)) {
    return -1;  // not worth keeping in the corpus
  }
  const std::vector<int> numbers = entered_numbers(input);
  std::int64_t candidates = 0;
  for (const int n : numbers) {
    candidates += n > 3 ? n : 0;
  }
  if (candidates > max_candidates) {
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
