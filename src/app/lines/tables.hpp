#pragma once

// The listing formatter's tables (internal to the formatter), all built at compile time and
// shared by every level's build. A line is its head (the line end and all but the last four
// digits) and its tail (the value of the last four digits): the formatter finds a run of tails
// from the sieve's bytes by table rows, and writes each tail's digits from a table, so that no
// line costs a division.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "numbers/word_layout.hpp"

namespace primelist::lines {

// The tails run from 0 to 9999: a line's number less its head's.
constexpr std::uint32_t tail_scale = 10000;

// "0000" to "9999", four bytes each: a line's last four digits in one load and one store.
inline constexpr auto digit_quads = [] {
  std::array<std::array<char, 4>, tail_scale> quads{};
  std::size_t i = 0;
  for (auto& quad : quads) {
    quad[0] = static_cast<char>('0' + i / 1000);
    quad[1] = static_cast<char>('0' + i / 100 % 10);
    quad[2] = static_cast<char>('0' + i / 10 % 10);
    quad[3] = static_cast<char>('0' + i % 10);
    ++i;
  }
  return quads;
}();

// A word's top byte (its bits 0 to 7) holds its top 30 numbers, from this one up.
constexpr std::uint16_t top_byte_first = numbers_per_word - numbers_per_byte;
static_assert(word_offsets[7] == top_byte_first + 1);

// A byte's primes as eight 16-bit lanes, which the formatter stores whole as eight tails.
constexpr std::size_t lanes = 8;
using byte_row = std::array<std::uint16_t, lanes>;
constexpr std::size_t row_shift = 4;
static_assert(sizeof(byte_row) == std::size_t{1} << row_shift);

// For each value of a byte of the sieve (its bit 0 the byte's largest number), the numbers of its
// set bits above the byte's first, largest first, then zeros: a byte's tails in one addition and
// one store, whatever its count; 16 bytes a row, so that a row's place is the byte shifted (no
// multiplication), and the table 4 KiB.
alignas(16) inline constexpr std::array<byte_row, 256> byte_rows = [] {
  std::array<byte_row, 256> rows{};
  for (std::size_t value = 0; value < 256; ++value) {
    std::size_t count = 0;
    for (std::size_t bit = 0; bit < lanes; ++bit) {
      if ((value >> bit & 1U) != 0) {
        rows[value][count++] = word_offsets[bit] - top_byte_first;
      }
    }
  }
  return rows;
}();

// For each value of a byte, its count of set bits: how far a byte's row moves the run's end on
// processors without a POPCNT instruction.
inline constexpr std::array<std::uint8_t, 256> byte_counts = [] {
  std::array<std::uint8_t, 256> counts{};
  for (std::size_t value = 0; value < 256; ++value) {
    counts[value] = static_cast<std::uint8_t>(std::popcount(value));
  }
  return counts;
}();

// For each d up to numbers_per_word, the bits of a word whose numbers lie d or more above its
// first: a word that crosses into a new head is split between the two heads by one mask.
inline constexpr std::array<std::uint64_t, numbers_per_word + 1> bits_from = [] {
  std::array<std::uint64_t, numbers_per_word + 1> masks{};
  for (std::size_t d = 0; d <= numbers_per_word; ++d) {
    for (std::size_t b = 0; b < word_bits; ++b) {
      masks[d] |= word_offsets[b] >= d ? std::uint64_t{1} << b : 0;
    }
  }
  return masks;
}();

}  // namespace primelist::lines
