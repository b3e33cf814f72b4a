// The listing formatter's build for x86-64-v2: the loop over the sieve's words with each byte's
// count of primes by POPCNT, and each line an 8-byte store of its head and a 4-byte one of its
// last digits, as the baseline writes them. The processors of this level (Nehalem to Ivy Bridge,
// the Atoms, AMD's Jaguar and Piledriver) take no fewer cycles a line from writing lines 16 at a
// time with byte shuffles, and a processor with two stores a cycle takes more
// (docs/performance.md).
#include "app/lines/builds.hpp"
#include "app/lines/portable.hpp"
#include "app/lines/runs.hpp"

#if PRIMELIST_BUILDS_x86_64_v2
namespace primelist::lines {

[[PRIMELIST_TARGET_x86_64_v2]] char* write_words_x86_64_v2(const shape& s, head& h,
                                                           sieved_words words, char* out) {
  return write_words_in_runs<store_run_baseline, table_row_tails<true>>(s, h, words, out);
}

}  // namespace primelist::lines
#endif
