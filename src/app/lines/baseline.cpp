// The listing formatter's build for any processor: the loop over the sieve's words with each
// byte's count of primes from a table, and each line an 8-byte store of its head and a 4-byte
// one of its last digits.
#include "app/lines/builds.hpp"
#include "app/lines/portable.hpp"
#include "app/lines/runs.hpp"

namespace primelist::lines {

char* write_words_baseline(const shape& s, head& h, sieved_words words, char* out) {
  return write_words_in_runs<store_run_baseline, table_row_tails<false>>(s, h, words, out);
}

}  // namespace primelist::lines
