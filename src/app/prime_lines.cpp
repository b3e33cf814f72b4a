// The listing's formatter, fused with reading the sieve's words: a word's primes are found
// lowest bit first (largest first, as the sieve lays them out) and their lines stored at once,
// four at a time without a test per prime, and the lines' shared head (all but the last four
// digits) is tested once a word. Each line is a stored 8-byte head and a 4-digit table entry
// (0.44 s to 0.33 s for the whole program on the largest query); fusing it with reading the
// words, with the sieving primes grouped by class, took 13% more, and finding each prime with one
// TZCNT and BLSR, independent of the one before, 2%.
#include "app/prime_lines.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "numbers/descending_primes.hpp"

namespace primelist {
namespace {

using shape = prime_line_writer::shape;
using head = prime_line_writer::head;

// "0000" to "9999", four bytes each: a line's last four digits in one load and one store.
constexpr auto digit_quads = [] {
  std::array<std::array<char, 4>, 10000> quads{};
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

// word_offsets, and for std::countr_zero of a word with no bit left (64), 0: any would do.
constexpr std::array<std::uint8_t, 65> offsets_by_trailing_zeros = [] {
  std::array<std::uint8_t, 65> offsets{};
  for (std::size_t b = 0; b < 64; ++b) {
    offsets[b] = word_offsets[b];
  }
  return offsets;
}();

constexpr std::uint32_t tail_scale = 10000;
constexpr std::uint32_t word_span = 240;  // numbers a 64-bit word of the sieve covers

// Writes the `width` low decimal digits of `value`, zero-padded, ending at `end`.
void write_digits(std::uint32_t value, int width, char* end) {
  for (; width > 0; --width) {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// Makes `h` the head of `value`'s line.
void form_head(const shape& s, std::uint32_t value, head& h) {
  std::array<char, 8> text{};
  std::memcpy(text.data(), s.line_end.data(), s.line_end.size());
  write_digits(value / tail_scale, s.digits - 4, text.data() + s.head_size);
  std::memcpy(&h.bytes, text.data(), sizeof h.bytes);
  h.base = value / tail_scale * tail_scale;
}

// One line, for a value whose head is `h`'s: `tail` is the value less the head's number.
inline char* store_line(const shape& s, const head& h, std::uint32_t tail, char* out) {
  std::memcpy(out, &h.bytes, sizeof h.bytes);
  std::memcpy(out + s.head_size, digit_quads[tail].data(), 4);
  return out + s.line_size;
}

// A line of up to four digits: the line end and the number's digits.
char* store_short_line(const shape& s, std::uint32_t value, char* out) {
  std::memcpy(out, s.line_end.data(), s.line_end.size());
  write_digits(value, s.digits, out + s.line_size);
  return out + s.line_size;
}

// The line of any `value` of the shape's digits: the head formed anew when it changes.
char* store_line_of(const shape& s, head& h, std::uint32_t value, char* out) {
  if (s.digits <= 4) {
    return store_short_line(s, value, out);
  }
  std::uint32_t tail = value - h.base;  // wraps around when value is below the head
  if (tail >= tail_scale) {
    form_head(s, value, h);
    tail = value - h.base;
  }
  return store_line(s, h, tail, out);
}

// The lines of a word's primes, largest first, one at a time: for a word whose head changes
// within it (about one word in 40 at ten digits), the first, and short lines.
char* store_word_slowly(const shape& s, head& h, std::uint64_t bits, std::uint32_t base,
                        char* out) {
  for (; bits != 0; bits &= bits - 1) {
    out = store_line_of(
        s, h, base + offsets_by_trailing_zeros[static_cast<std::size_t>(std::countr_zero(bits))],
        out);
  }
  return out;
}

[[gnu::always_inline]] inline char* write_words_inline(const shape& s, head& h,
                                                       std::span<const std::uint64_t> words,
                                                       std::uint32_t first_number, char* out) {
  // Kept in registers: stores through char* might otherwise be taken to change them.
  const std::size_t line_size = s.line_size;
  const std::size_t head_size = s.head_size;
  head current = h;
  for (std::size_t w = words.size(); w-- > 0;) {
    std::uint64_t bits = words[w];
    const auto base = static_cast<std::uint32_t>(first_number + word_span * w);
    // All of the word's numbers share the head when they lie in [base, base + 10000).
    const std::uint32_t tail0 = base - current.base;  // wraps around when base is below it
    if (tail0 > tail_scale - word_span) {
      out = store_word_slowly(s, current, bits, base, out);
      continue;
    }
    // Four lines at a time, without a test per prime: once the word's primes are used up, the
    // bits are 0 and the lines land past the word's last, where the next lines overwrite them.
    const std::uint64_t head_bytes = current.bytes;
    const auto count = static_cast<std::size_t>(std::popcount(bits));
    char* line = out;
    for (std::size_t i = 0; i < count; i += 4) {
      for (int j = 0; j < 4; ++j) {
        const int z = std::countr_zero(bits);  // 64 once no bit is left
        bits &= bits - 1;
        const std::uint32_t tail = tail0 + offsets_by_trailing_zeros[static_cast<std::size_t>(z)];
        std::memcpy(line, &head_bytes, sizeof head_bytes);
        std::memcpy(line + head_size, digit_quads[tail].data(), 4);
        line += line_size;
      }
    }
    out += count * line_size;
  }
  h = current;
  return out;
}

// For any processor: std::popcount and std::countr_zero in the instructions the build targets
// (on a baseline x86-64, a call into the compiler's library and a test for zero).
char* write_words_portable(const shape& s, head& h, std::span<const std::uint64_t> words,
                           std::uint32_t first_number, char* out) {
  return write_words_inline(s, h, words, first_number, out);
}

using words_writer = char* (*)(const shape&, head&, std::span<const std::uint64_t>, std::uint32_t,
                               char*);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with POPCNT, TZCNT and BLSR (BMI1), which nearly every x86-64 processor since 2013
// has. This one choice of instruction set is what a build for the build machine's own processor
// gained over the portable one.
[[gnu::target("popcnt,bmi")]] char* write_words_popcnt(const shape& s, head& h,
                                                       std::span<const std::uint64_t> words,
                                                       std::uint32_t first_number, char* out) {
  return write_words_inline(s, h, words, first_number, out);
}

words_writer fastest_words_writer() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") ? write_words_popcnt
                                                                           : write_words_portable;
}
#else
words_writer fastest_words_writer() noexcept { return write_words_portable; }
#endif

// Chosen once, when the program starts, for the processor it runs on.
const words_writer fastest_write_words = fastest_words_writer();

}  // namespace

prime_line_writer::prime_line_writer(int digits, std::string_view line_end)
    : shape_{digits, line_end, line_end.size() + static_cast<std::size_t>(digits),
             line_end.size() + static_cast<std::size_t>(std::max(digits - 4, 0))} {}

char* prime_line_writer::write_words(std::span<const std::uint64_t> words,
                                     std::uint32_t first_number, char* out) {
  if (shape_.digits <= 4) {
    // Short lines, of the 1229 primes below 10000 at most: one at a time.
    for (std::size_t w = words.size(); w-- > 0;) {
      out = store_word_slowly(shape_, head_, words[w],
                              first_number + word_span * static_cast<std::uint32_t>(w), out);
    }
    return out;
  }
  return fastest_write_words(shape_, head_, words, first_number, out);
}

char* prime_line_writer::write_numbers(std::span<const std::uint32_t> primes, char* out) {
  for (const std::uint32_t value : primes) {
    out = store_line_of(shape_, head_, value, out);
  }
  return out;
}

}  // namespace primelist
