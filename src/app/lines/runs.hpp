#pragma once

// The listing formatter's loop over the sieve's words (internal to the formatter), which each
// level's build instantiates in its own file with its own two steps, inside a function with its
// own target attribute: the loop is inlined there and compiled with that level's instructions.
//
// It works in two steps over a run of primes that share their lines' head (tested once a word):
// each word first becomes its primes' tails (word_tails: from table rows of eight lanes a byte,
// portable.hpp, or a level's own way), stored whole and the run's end moved on by the count;
// then the run writer makes each tail a line. Neither step branches on a word's count of primes,
// which would mispredict about once a word; a word that crosses into a new head is split by a
// mask between the two heads' runs.
//
// A level's first step is a type that meets the concept word_tails, below. Its functions may
// carry the level's target attribute, but then not always_inline: this loop, built without one,
// is inlined into the level's function first, and they into it there.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "app/lines/mca_regions.hpp"
#include "app/lines/portable.hpp"
#include "app/lines/tables.hpp"
#include "contract/contract.hpp"
#include "numbers/word_layout.hpp"

namespace primelist::lines {

// A level's way to make a word's tails:
// - `carried` is what a word hands on to the next one down;
// - for_word(word_tail) makes it for the word whose first number is word_tail above the head's
//   (modulo 2^16);
// - append(bits, c, tails) appends the tails of the word's set bits at `tails`, largest first,
//   moves c on to the next word down, stores at most word_bits tails, and returns their end.
template <typename step>
concept word_tails = requires(std::uint32_t word_tail, std::uint64_t bits,
                              typename step::carried& c, std::uint16_t* tails) {
  { step::for_word(word_tail) } -> std::same_as<typename step::carried>;
  { step::append(bits, c, tails) } -> std::same_as<std::uint16_t*>;
};

// Tails past a run's end that a run writer may read, so that it can take them a vector at a
// time (up to 31 past the end, for x86-64-v4's blocks of 32): zeroed before it does.
constexpr std::size_t run_overread = 32;

// Writes the lines of the run of tails [tails, end), all under the head `head_bytes`; returns
// the end of the lines. It may read up to run_overread tails past `end`, and store up to
// prime_line_writer::slack bytes past its last line.
using run_writer = char* (*)(const shape& s, std::uint64_t head_bytes, const std::uint16_t* tails,
                             const std::uint16_t* end, char* out);

// The lines of a run of lines of L bytes, written by blocks<L>::write(head_bytes, tails, end,
// out) as a run_writer writes them: for a run writer built for each size of line (its blocks of
// lines laid out at compile time), from smallest to largest.
using sized_run_writer = char* (*)(std::uint64_t head_bytes, const std::uint16_t* tails,
                                   const std::uint16_t* end, char* out);
template <template <std::size_t> class blocks, std::size_t smallest, std::size_t... l>
constexpr std::array<sized_run_writer, sizeof...(l)> sized_run_writers(
    std::index_sequence<l...> /*sizes*/) {
  return {blocks<smallest + l>::write...};
}
// Writes the run's lines with the writer of blocks for `s`'s line size, which must be from
// smallest to largest.
template <template <std::size_t> class blocks, std::size_t smallest, std::size_t largest>
inline char* write_sized_run(const shape& s, std::uint64_t head_bytes, const std::uint16_t* tails,
                             const std::uint16_t* end, char* out) {
  PRIMELIST_ASSERT(s.line_size >= smallest && s.line_size <= largest);
  constexpr auto by_line_size =
      sized_run_writers<blocks, smallest>(std::make_index_sequence<largest - smallest + 1>{});
  return by_line_size[s.line_size - smallest](head_bytes, tails, end, out);
}

// The tails a run holds, 2 KiB on the stack: its lines are written once fewer than a word's 64
// are free (a word's tails are stored within word_bits of their first).
constexpr std::size_t run_capacity = 1024;

// The lines of the primes of `stretch`, largest first, under `h`, which it leaves at the last
// head: lines of five digits or more. tails_step makes each word's tails (see above), and
// write_run_lines each run's lines.
template <run_writer write_run_lines, word_tails tails_step>
[[gnu::always_inline]] inline char* write_words_in_runs(const shape& s, head& h,
                                                        sieved_words stretch, char* out) {
  const std::span<const std::uint64_t> words = stretch.words;
  // The tails of the primes since the head last changed (or the run last filled), in order.
  // Aligned, so that a run writer's loads of whole vectors of tails do not cross cache lines.
  alignas(64) std::array<std::uint16_t, run_capacity + run_overread> run;
  std::uint16_t* tails = run.data();
  head current = h;
  // Carried from word to word, set afresh where a head starts.
  typename tails_step::carried carried =
      tails_step::for_word(stretch.word_first(words.size() - 1) - current.base);
  const auto write_run = [&] {
    std::memset(tails, 0, run_overread * sizeof *tails);
    out = write_run_lines(s, current.bytes, run.data(), tails, out);
    tails = run.data();
  };
  // Makes the head that of `value`, for the words from the one at `base` down.
  const auto start_head = [&](std::uint32_t value, std::uint32_t base) {
    form_head(s, value, current);
    carried = tails_step::for_word(base - current.base);
  };
  // A run is written once fewer than a word's tails are free past its end.
  std::uint16_t* const full = run.data() + (run_capacity - word_bits);
  for (std::size_t w = words.size(); w > 0;) {
    const std::uint32_t base = stretch.word_first(w - 1);
    // All of a word's numbers share the head when they lie in [base, base + tail_scale).
    const std::uint32_t tail0 = base - current.base;  // wraps around when base is below it
    if (tail0 > tail_scale - numbers_per_word) {
      // A new head, about one word in 40 at ten digits: the word's numbers from `boundary` up,
      // under the head of its top number (the current head, unless the words start there or
      // jump over heads), then, if it starts below that head, the others under the head below.
      PRIMELIST_ASSERT(tails <= full);  // room for this word's tails, and then a run's end
      const std::uint64_t bits = words[--w];
      const std::uint32_t boundary = (base + numbers_per_word - 1) / tail_scale * tail_scale;
      if (boundary != current.base) {
        write_run();
        start_head(boundary, base);
      }
      if (boundary > base) {
        const std::uint64_t upper = bits & bits_from[boundary - base];
        tails = tails_step::append(upper, carried, tails);
        write_run();
        start_head(boundary - tail_scale, base);
        tails = tails_step::append(bits & ~upper, carried, tails);
      } else {
        tails = tails_step::append(bits, carried, tails);
      }
      continue;
    }
    // The words from this one down that lie under the head, in a loop of their own that calls
    // nothing, so that the compiler keeps its constants in registers: only their tails, while
    // the run has room for a word's.
    const std::size_t under_head = std::min<std::size_t>(w, tail0 / numbers_per_word + 1);
    for (const std::size_t stop = w - under_head; w > stop && tails <= full;) {
      PRIMELIST_MCA_WORD_BEGIN();
      tails = tails_step::append(words[--w], carried, tails);
      PRIMELIST_MCA_WORD_END();
    }
    if (tails > full) {
      write_run();
    }
  }
  write_run();
  h = current;
  return out;
}

}  // namespace primelist::lines
