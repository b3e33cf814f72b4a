#pragma once

// The listing formatter's builds, one for each CPU level it has (internal to the formatter):
// each level's in a file of its own, which instantiates the loop over the words (runs.hpp) with
// that level's target attribute and run writer; the writer chooses among them when the program
// starts (prime_lines.cpp), and the tests run every one the processor has.
//
// A level's file keeps its own code in a namespace named for the level, not in the unnamed one
// alone. GCC gives write_sized_run (runs.hpp), instantiated with a level's block writer, a weak
// symbol named after its arguments, and the unnamed namespace has the same name in every file:
// two levels' writers of one name would share one copy, which unoptimised builds then call from
// both levels.

#include <span>

#include "app/lines/portable.hpp"
#include "cpu/cpu_builds.hpp"
#include "numbers/word_layout.hpp"

// 1 where this build writes lines with NEON: on 64-bit ARM, little-endian, whose processors all
// have it.
#if defined(__aarch64__) && defined(__ARM_NEON) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define PRIMELIST_LINES_NEON 1
#else
#define PRIMELIST_LINES_NEON 0
#endif

namespace primelist::lines {

// Writes the lines of the primes of `words`, largest first, under `h`, which it leaves at the
// last line's head: for lines of five digits or more (a shape from shape_for), each number of
// the words with the shape's count of digits; `out` must have room for their lines (at most
// word_bits a word) and prime_line_writer::slack. Returns the end of what it wrote.
using words_writer = char* (*)(const shape& s, head& h, sieved_words words, char* out);

// Byte counts from a table, lines a store of the head and one of the digits (baseline.cpp).
char* write_words_baseline(const shape& s, head& h, sieved_words words, char* out);
#if PRIMELIST_BUILDS_x86_64_v2
// Byte counts by POPCNT, lines as the baseline writes them (x86_64_v2.cpp).
[[PRIMELIST_TARGET_x86_64_v2]] char* write_words_x86_64_v2(const shape& s, head& h,
                                                           sieved_words words, char* out);
#endif
#if PRIMELIST_BUILDS_x86_64_v3
// Tails two bytes a store, and lines of 6 to 12 bytes 32 at a time (x86_64_v3.cpp).
[[PRIMELIST_TARGET_x86_64_v3]] char* write_words_x86_64_v3(const shape& s, head& h,
                                                           sieved_words words, char* out);
#endif
#if PRIMELIST_BUILDS_x86_64_v4
// Tails by compress, and lines of 6 to 12 bytes 32 at a time (x86_64_v4.cpp).
[[PRIMELIST_TARGET_x86_64_v4]] char* write_words_x86_64_v4(const shape& s, head& h,
                                                           sieved_words words, char* out);
#endif
#if PRIMELIST_LINES_NEON
// Byte counts summed by one multiplication, and lines 16 at a time by NEON (neon.cpp): 64-bit
// ARM's build, at the baseline level, since every such processor has NEON.
char* write_words_neon(const shape& s, head& h, sieved_words words, char* out);
#endif

// The builds, lowest level first, the baseline's first: those this build of the program has.
std::span<const cpu_build<words_writer>> write_words_builds();

}  // namespace primelist::lines
