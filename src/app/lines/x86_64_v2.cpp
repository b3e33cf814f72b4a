// The listing formatter's build for x86-64-v2: the baseline's, with each byte's count of primes
// by POPCNT rather than from a table.
#include "app/lines/builds.hpp"
#include "app/lines/portable.hpp"
#include "app/lines/runs.hpp"
#include "cpu/cpu_builds.hpp"

#if PRIMELIST_BUILDS_x86_64_v2
namespace primelist::lines {

[[PRIMELIST_TARGET(x86_64_v2)]] char* write_words_x86_64_v2(const shape& s, head& h,
                                                            sieved_words words, char* out) {
  return write_words_in_runs<store_run_baseline, table_row_tails<true>>(s, h, words, out);
}

}  // namespace primelist::lines
#endif
