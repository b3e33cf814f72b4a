#pragma once

// The writer of the listing's lines, "\n%d" for each prime, from the sieve's words. It stores
// whole 8-byte heads and, on some processors, blocks of lines, so its lines have fixed limits:
// five to ten digits after one of the line ends the program writes. The lines of up to four
// digits come from a table instead (short_listing).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "numbers/word_layout.hpp"

namespace primelist {

// Writes the listing's lines: each a line end, then a prime's decimal digits ("\n%d"). All the
// primes of one query have the same number of digits, so all its lines have the same width.
class prime_line_writer {
 public:
  // The digits of a line: at least five (all but the last four go in its head), at most ten
  // (2^31 - 1 has ten); the longest line, its line end with its digits: all but the last four
  // of those fit a line's 8-byte head.
  static constexpr int min_digits = 5;
  static constexpr int max_digits = 10;
  static constexpr std::size_t max_line_size = 12;
  // Room past the end of what a call writes that it may store into, which the next call
  // overwrites: it stores whole 8-byte heads, and on some processors whole blocks of 32 lines
  // in whole vectors of up to 64 bytes (up to 31 lines and the rest of a vector past the last).
  static constexpr std::size_t slack = std::size_t{31} * max_line_size + 64;

  // A writer of lines of `digits` digits after `line_end`. Requires min_digits <= digits <=
  // max_digits, and a line end the program writes: "\n", or "\r\n" on Windows.
  prime_line_writer(int digits, std::string_view line_end);

  [[nodiscard]] std::size_t line_size() const { return shape_.line_size; }

  // Writes the lines of the primes that sieved `words` hold, largest first (from the last word
  // down). Every such number must have `digits` digits; `out` must have room for their lines (at
  // most word_bits a word) and `slack`. Returns the end of what it wrote.
  char* write_words(sieved_words words, char* out);

  // The lines' shape.
  struct shape {
    std::string_view line_end;
    std::size_t line_size;
    std::size_t head_size;  // the head's bytes in a line: the line end and digits - 4 digits
    // The line end as the first bytes of an 8-byte head, the others zero, so that a head is
    // made without copying it byte by byte.
    std::uint64_t line_end_bytes;
  };
  // What write_words keeps between calls: the head of the lines (the line end and all but the
  // last four digits) as 8 bytes ready to store, and the number it stands for.
  struct head {
    std::uint64_t bytes = 0;
    std::uint32_t base = 0;  // the head's number times 10000; 0: none yet
  };

 private:
  shape shape_;
  head head_{};
};

// The lines of a query of up to four digits, from a table made at compile time: those of the
// primes p with low <= p < below and p >= 3, largest first, each after `line_end`. Requires
// 4 <= below <= short_listing_limit + 1, 1 <= low, and a line end the program writes ("\n" or
// "\r\n", the two the table holds).
constexpr std::int32_t short_listing_limit = 9999;
std::string_view short_listing(std::int32_t low, std::int32_t below, std::string_view line_end);

}  // namespace primelist
