#pragma once

// The listing formatter's portable steps (internal to the formatter): a line's shape and head,
// a byte's tails from its table row, and a run's lines one after another. They are inline, and
// plain C++ but for the vector type of eight 16-bit lanes, so that each level's build (built with
// its own target attribute) inlines them and compiles them with its own instructions.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/lines/digit_math.hpp"
#include "app/lines/mca_regions.hpp"
#include "app/lines/tables.hpp"
#include "app/prime_lines.hpp"
#include "contract/contract.hpp"
#include "cpu/register_pin.hpp"
#include "numbers/word_layout.hpp"

namespace primelist::lines {

using shape = prime_line_writer::shape;
using head = prime_line_writer::head;

// A head is stored as one 8-byte word: a line end and all but the last four digits fit in it.
static_assert(prime_line_writer::max_line_size - 4 <= sizeof(head::bytes));
static_assert(sizeof(head::bytes) <= prime_line_writer::slack, "a head's store past the line");

// The shape of lines of `digits` digits after `line_end`; requires what prime_line_writer's
// constructor does (min_digits to max_digits digits, after "\n" or "\r\n").
constexpr shape shape_for(int digits, std::string_view line_end) {
  PRIMELIST_ASSERT(digits >= prime_line_writer::min_digits &&
                   digits <= prime_line_writer::max_digits);
  PRIMELIST_ASSERT(line_end == "\n" || line_end == "\r\n");
  const auto width = static_cast<std::size_t>(digits);
  std::array<char, sizeof(head::bytes)> end_bytes{};
  std::copy(line_end.begin(), line_end.end(), end_bytes.begin());
  return shape{line_end, line_end.size() + width, line_end.size() + width - 4,
               std::bit_cast<std::uint64_t>(end_bytes)};
}
static_assert(shape_for(prime_line_writer::max_digits, "\r\n").line_size ==
                  prime_line_writer::max_line_size,
              "the longest line the writer writes");

// A sieve byte's tails in eight 16-bit lanes: a run's tails are found a byte at a time, all eight
// lanes stored at once and the run's end moved on by the byte's count of primes, so that neither
// the count nor the bits steer a branch.
using tail_lanes = std::uint16_t __attribute__((vector_size(16)));
static_assert(sizeof(tail_lanes) == sizeof(byte_row));

// Appends the tails of the primes of a word at `tails`, largest first; `byte_tail` holds, in
// every lane, the tail of the first number of the word's top byte (its lowest bits), and is moved
// on to that of the next word's. Each tail must stay below tail_scale. Stores 8 lanes past the
// last; returns the end of the tails. has_popcount: the counts by POPCNT, not from a table.
template <bool has_popcount>
inline std::uint16_t* append_word_tails(std::uint64_t bits, tail_lanes& byte_tail,
                                        std::uint16_t* tails) {
  // The step from byte to byte, kept in a register rather than folded into eight constants.
  constexpr auto d = static_cast<std::uint16_t>(numbers_per_byte);
  tail_lanes step = {d, d, d, d, d, d, d, d};
  PRIMELIST_KEEP_IN_REGISTER(step);
  const auto* const rows = reinterpret_cast<const unsigned char*>(byte_rows.data());
  tail_lanes t0 = byte_tail;
  for (std::size_t k = 0; k < 8; ++k) {
    // The byte's row's place in the table: its bits shifted into place.
    const auto place = static_cast<std::uint32_t>(
        (k == 0 ? bits << row_shift : bits >> (8 * k - row_shift)) & (0xFFU << row_shift));
    tail_lanes t;
    std::memcpy(&t, rows + place, sizeof t);
    t += t0;
    std::memcpy(tails, &t, sizeof t);
    if constexpr (has_popcount) {
      tails += std::popcount(place);
    } else {
      tails += byte_counts[place >> row_shift];
    }
    t0 -= step;  // the next byte down, this word's or the next one's
  }
  byte_tail = t0;
  return tails;
}

// The first step of the loop over words (runs.hpp's word_tails) from table rows: a byte's tails
// by one addition to its row and one store, the byte's count by POPCNT when has_popcount, else
// from a table. What a word hands on is, in every lane, the tail of the first number of its top
// byte, so that a byte's tails cost an addition, not a broadcast of its first number.
template <bool has_popcount>
struct table_row_tails {
  using carried = tail_lanes;
  static carried for_word(std::uint32_t word_tail) {
    const auto top = static_cast<std::uint16_t>(word_tail + top_byte_first);
    return tail_lanes{top, top, top, top, top, top, top, top};
  }
  static std::uint16_t* append(std::uint64_t bits, carried& c, std::uint16_t* tails) {
    return append_word_tails<has_popcount>(bits, c, tails);
  }
};

// The eight decimal digits of `number` (below 10^8, zero-padded) as an 8-byte word holds them in
// memory, the first digit first: in its 32-bit halves, its 16-bit quarters, then its bytes, each
// split in two by a multiplication (hundreds_of_half, then tens_of_quarter). No table, whose
// lines a new head would bring back to the cache each time.
constexpr std::uint64_t eight_digits(std::uint32_t number) {
  std::uint64_t x = number / tail_scale | std::uint64_t{number % tail_scale} << 32;
  std::uint64_t q = (x * hundreds_of_half.multiplier >> hundreds_of_half.shift) &
                    0x0000007F0000007FULL;  // below 100: 7 bits a half
  x = q | (x - q * 100) << 16;
  q = (x * tens_of_quarter.multiplier >> tens_of_quarter.shift) &
      0x000F000F000F000FULL;  // below 10: 4 bits a quarter
  x = q | (x - q * 10) << 8;
  x |= 0x3030303030303030ULL;  // '0' is 0x30
  if constexpr (std::endian::native == std::endian::big) {
    x = __builtin_bswap64(x);
  }
  return x;
}

// Makes `h` the head of `value`'s line (lines of five digits and more): the eight digits of the
// head's number, moved so that the last lands at the head's end, its first bytes the line end's.
// No loop over the digits, and no copy through memory: a new head comes about once a word in 40.
inline void form_head(const shape& s, std::uint32_t value, head& h) {
  const std::uint32_t number = value / tail_scale;
  const std::size_t dropped = 8 * (sizeof h.bytes - s.head_size);  // bits before the digits kept
  const std::size_t line_end = 8 * s.line_end.size();
  std::uint64_t bytes = eight_digits(number);
  if constexpr (std::endian::native == std::endian::little) {
    bytes = ((bytes >> dropped) & ~((std::uint64_t{1} << line_end) - 1)) | s.line_end_bytes;
  } else {
    bytes = ((bytes << dropped) & (~std::uint64_t{0} >> line_end)) | s.line_end_bytes;
  }
  h.bytes = bytes;
  h.base = number * tail_scale;
}

// The lines of a run of primes that all share the head `head_bytes`, one per tail (the prime
// less the head's number, each below tail_scale): a long loop whose count is the run's, not a
// word's, so that its branch is predicted but for its end. Each line is an 8-byte store of the
// head and a 4-byte one of the tail's digits.
inline char* store_run_baseline(const shape& s, std::uint64_t head_bytes,
                                const std::uint16_t* tails, const std::uint16_t* end, char* out) {
  const std::size_t line_size = s.line_size;  // in registers: stores through char* might
  const std::size_t head_size = s.head_size;  // otherwise be taken to change them
  for (; tails != end; ++tails) {
    PRIMELIST_MCA_BLOCK_BEGIN(0, 1);  // one line of any size
    std::memcpy(out, &head_bytes, sizeof head_bytes);
    std::memcpy(out + head_size, digit_quads[*tails].data(), 4);
    out += line_size;
    PRIMELIST_MCA_BLOCK_END(0, 1);
  }
  return out;
}

}  // namespace primelist::lines
