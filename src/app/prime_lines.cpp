// The listing's line writer: it hands the sieve's words to the formatter's build for the
// processor it runs on, chosen once when the program starts from the table of the formatter's
// builds (each level's in a file of its own under lines/). A new level's build is its file and
// one line of the table.
#include "app/prime_lines.hpp"

#include "app/lines/builds.hpp"
#include "app/lines/portable.hpp"
#include "cpu/cpu_builds.hpp"

namespace primelist {
namespace lines {
namespace {

constexpr cpu_build<words_writer> builds[] = {
    {cpu_level::baseline, write_words_baseline},  // counts from a table
#if PRIMELIST_LINES_NEON
    {cpu_level::baseline, write_words_neon},  // 64-bit ARM's: lines 16 at a time by NEON
#endif
    PRIMELIST_BUILD(x86_64_v2, write_words_x86_64_v2)  // counts by POPCNT
    PRIMELIST_BUILD(x86_64_v4, write_words_x86_64_v4)  // tails by compress, lines 32 at a time
};

// Chosen once, when the program starts, for the processor it runs on.
const words_writer chosen_write_words = build_for(builds, chosen_cpu_level());

}  // namespace

std::span<const cpu_build<words_writer>> write_words_builds() { return builds; }

}  // namespace lines

prime_line_writer::prime_line_writer(int digits, std::string_view line_end)
    : shape_(lines::shape_for(digits, line_end)) {}

char* prime_line_writer::write_words(sieved_words words, char* out) {
  return lines::chosen_write_words(shape_, head_, words, out);
}

}  // namespace primelist
