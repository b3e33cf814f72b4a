// The listing's formatter, fused with reading the sieve's words, in two steps over a run of
// primes that share their lines' head (all but the last four digits, tested once a word): each
// sieve byte first becomes its primes' tails (the last four digits' value) from a table row of
// eight lanes, all stored at once and the run's end moved on by the byte's count; then each tail
// is a line, a stored 8-byte head and a 4-digit table entry, in one long loop. Neither step
// branches on a word's count of primes, which mispredicted about once a word; a word that
// crosses into a new head is split by a mask between the two heads' runs. 88 ms to 70 ms of
// formatting on the largest query, of the whole program's 0.247 s. Then 70 ms to 55 ms (0.227 s
// to 0.212 s for the whole program): the first step's rows 16 bytes (a 4 KiB table), its counts
// by POPCNT and its step from byte to byte held in a register, 37 ms to 29 ms; the second step,
// on AVX2 and for the 11-byte lines of the largest query, 16 lines at a time in 11 stores, their
// digits found by multiplications in 16-bit lanes rather than a table, 36 ms to 26 ms. Before
// it, the head and the 4-digit table took the program from 0.44 s to 0.33 s; fusing it with
// reading the words, with the sieving primes grouped by class, 13% more.
#include "app/prime_lines.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "cpu/cpu_builds.hpp"
#include "numbers/word_layout.hpp"

#if PRIMELIST_BUILDS_X86_64_V3
#include <immintrin.h>
#endif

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

constexpr std::uint32_t tail_scale = 10000;

// A sieve byte's primes in eight 16-bit lanes: a run's tails are found a byte at a time, all
// eight lanes stored at once and the run's end moved on by the byte's count of primes, so that
// neither the count nor the bits steer a branch.
using tail_lanes = std::uint16_t __attribute__((vector_size(16)));
constexpr std::size_t lanes = 8;

// A word's top byte (its bits 0 to 7) holds its top 30 numbers.
constexpr std::uint16_t top_byte_first = numbers_per_word - numbers_per_byte;
static_assert(word_offsets[7] == top_byte_first + 1);

// For each value of a byte of the sieve (its bit 0 the byte's largest number), the numbers of
// its set bits above the byte's first, largest first, then zeros: 16 bytes a row, so that a
// row's place is the byte's bits shifted, without a multiplication, and the table 4 KiB.
using byte_row = std::array<std::uint16_t, lanes>;
constexpr std::size_t row_shift = 4;
static_assert(sizeof(byte_row) == std::size_t{1} << row_shift);
alignas(16) constexpr std::array<byte_row, 256> byte_rows = [] {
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

// For each value of a byte, its count of set bits, for processors without a POPCNT instruction.
constexpr std::array<std::uint8_t, 256> byte_counts = [] {
  std::array<std::uint8_t, 256> counts{};
  for (std::size_t value = 0; value < 256; ++value) {
    counts[value] = static_cast<std::uint8_t>(std::popcount(value));
  }
  return counts;
}();

// For each d up to numbers_per_word, the bits of a word whose numbers lie d or more above its
// first.
constexpr std::array<std::uint64_t, numbers_per_word + 1> bits_from = [] {
  std::array<std::uint64_t, numbers_per_word + 1> masks{};
  for (std::size_t d = 0; d <= numbers_per_word; ++d) {
    for (std::size_t b = 0; b < word_bits; ++b) {
      masks[d] |= word_offsets[b] >= d ? std::uint64_t{1} << b : 0;
    }
  }
  return masks;
}();

// The tails a run holds, 2 KiB on the stack: its lines are written once fewer than a word's 64
// are free (a word's last byte stores its 8 lanes at most 56 tails after its first).
constexpr std::size_t run_capacity = 1024;

// Appends the tails of the primes of a word at `tails`, largest first; `byte_tail` holds, in every
// lane, the tail of the first number of the word's top byte (its lowest bits), and is moved on to
// that of the next word's. Each tail must stay below 10000. Stores 8 lanes past the last; returns
// the end of the tails.
template <bool has_popcount>
inline std::uint16_t* append_word_tails(std::uint64_t bits, tail_lanes& byte_tail,
                                        std::uint16_t* tails) {
  // The step from byte to byte, kept in a register rather than folded into eight constants.
  constexpr auto d = static_cast<std::uint16_t>(numbers_per_byte);
  tail_lanes step = {d, d, d, d, d, d, d, d};
#if defined(__x86_64__)
  asm("" : "+x"(step));
#endif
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

// The lines of the words' primes, largest first, one at a time: for lines of up to four digits.
char* store_words_slowly(const shape& s, head& h, sieved_words words, char* out) {
  for (const std::uint32_t prime : set_numbers(words)) {
    out = store_line_of(s, h, prime, out);
  }
  return out;
}

// The lines of a run of primes that all share the head `head_bytes`, one per tail (the prime
// less the head's number, each below 10000): a long loop whose count is the run's, not a word's,
// so that its branch is predicted but for its end.
inline char* store_run(const shape& s, std::uint64_t head_bytes, const std::uint16_t* tails,
                       const std::uint16_t* end, char* out) {
  const std::size_t line_size = s.line_size;  // in registers: stores through char* might
  const std::size_t head_size = s.head_size;  // otherwise be taken to change them
  for (; tails != end; ++tails) {
    std::memcpy(out, &head_bytes, sizeof head_bytes);
    std::memcpy(out + head_size, digit_quads[*tails].data(), 4);
    out += line_size;
  }
  return out;
}

// Tails past a run's end that a run writer may read (store_run_avx2 reads 16 at a time): zeroed
// before it does.
constexpr std::size_t run_overread = 16;

#if PRIMELIST_BUILDS_X86_64_V3
// Lines of 11 bytes (ten digits after "\n", or nine after "\r\n"), the largest query's, 16 at a
// time: their 176 bytes are 11 vectors of 16, each the head's bytes shuffled into place ORed with
// the digits of the one or two lines' tails it holds, shuffled from the 16 tails' digits, which
// are found in 16-bit lanes by multiplications. 11 stores for 16 lines, not 32, and no table.
constexpr std::size_t block_lines = run_overread;
constexpr std::size_t block_line_size = 11;
constexpr std::size_t block_head_size = block_line_size - 4;
constexpr std::size_t block_vectors = block_lines * block_line_size / 16;
static_assert(block_lines * block_line_size % 16 == 0);

// For each vector of a block: the shuffle that places the head's bytes (0x80: a zero), and the
// shuffles that take its tails' digits from the one or two vectors of four lines' digits
// (first_source and second_source; the same one when all its digits lie in one).
struct block_plan {
  std::array<std::array<std::uint8_t, 16>, block_vectors> head{}, first{}, second{};
  std::array<std::size_t, block_vectors> first_source{}, second_source{};
};
constexpr block_plan plan = [] {
  block_plan p;
  for (std::size_t v = 0; v < block_vectors; ++v) {
    p.first_source[v] = block_lines;
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t line = (16 * v + k) / block_line_size;
      const std::size_t at = (16 * v + k) % block_line_size;
      p.head[v][k] = at < block_head_size ? static_cast<std::uint8_t>(at) : 0x80;
      p.first[v][k] = 0x80;
      p.second[v][k] = 0x80;
      if (at >= block_head_size) {
        const std::size_t source = line / 4;
        if (p.first_source[v] == block_lines) {
          p.first_source[v] = source;
        }
        p.second_source[v] = source;
        const auto digit = static_cast<std::uint8_t>(line % 4 * 4 + at - block_head_size);
        (source == p.first_source[v] ? p.first : p.second)[v][k] = digit;
      }
    }
  }
  return p;
}();

// a - b in each 16-bit lane.
[[PRIMELIST_TARGET_X86_64_V3, gnu::always_inline]] inline __m256i lanes_minus(__m256i a,
                                                                              __m256i b) {
  using wide_lanes = std::uint16_t __attribute__((vector_size(32)));
  wide_lanes x;
  wide_lanes y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  x -= y;
  std::memcpy(&a, &x, sizeof a);
  return a;
}

template <std::size_t v>
[[PRIMELIST_TARGET_X86_64_V3, gnu::always_inline]] inline void store_block_vector(
    const __m128i (&digits)[4], const __m128i (&heads)[block_vectors], char* out) {
  const auto mask = [](const std::array<std::uint8_t, 16>& m) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data()));
  };
  __m128i x =
      _mm_or_si128(heads[v], _mm_shuffle_epi8(digits[plan.first_source[v]], mask(plan.first[v])));
  if constexpr (plan.second_source[v] != plan.first_source[v]) {
    x = _mm_or_si128(x, _mm_shuffle_epi8(digits[plan.second_source[v]], mask(plan.second[v])));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * v), x);
}

template <std::size_t... v>
[[PRIMELIST_TARGET_X86_64_V3, gnu::always_inline]] inline void store_block(
    const __m128i (&digits)[4], const __m128i (&heads)[block_vectors], char* out,
    std::index_sequence<v...> /*vectors*/) {
  (store_block_vector<v>(digits, heads, out), ...);
}

// store_run on AVX2: lines of 11 bytes a block at a time, others as store_run writes them. Each
// tail must be below 10000; reads up to 15 tails past `end` (run_overread), and stores up to 15
// lines' bytes past the last line (within prime_line_writer::slack).
[[PRIMELIST_TARGET_X86_64_V3]] char* store_run_avx2(const shape& s, std::uint64_t head_bytes,
                                                    const std::uint16_t* tails,
                                                    const std::uint16_t* end, char* out) {
  if (s.line_size != block_line_size) {
    return store_run(s, head_bytes, tails, end, out);
  }
  char* const run_end = out + static_cast<std::size_t>(end - tails) * block_line_size;
  const __m128i head_vector = _mm_cvtsi64_si128(static_cast<long long>(head_bytes));
  __m128i heads[block_vectors];
  for (std::size_t v = 0; v < block_vectors; ++v) {
    heads[v] = _mm_shuffle_epi8(
        head_vector, _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.head[v].data())));
  }
  // Multipliers held in registers, not unfolded into shifts and additions.
  __m256i hundred = _mm256_set1_epi16(100);
  __m256i ten = _mm256_set1_epi16(10);
  asm("" : "+x"(hundred), "+x"(ten));
  for (; tails < end; tails += block_lines, out += block_lines * block_line_size) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tails));
    // t / 100 as (t * 5243) >> 19 and t % 100, exact for t below 10000; then of each of those,
    // below 100, x / 10 as (x * 6554) >> 16 and x % 10: four digits, the first in the low byte.
    const __m256i hundreds = _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(5243)), 3);
    const __m256i rest = lanes_minus(t, _mm256_mullo_epi16(hundreds, hundred));
    // Pairs in 32-bit lanes: lines 0-3 and 8-11, then 4-7 and 12-15.
    const __m256i pairs[2] = {_mm256_unpacklo_epi16(hundreds, rest),
                              _mm256_unpackhi_epi16(hundreds, rest)};
    __m256i quads[2];
    for (std::size_t i = 0; i < 2; ++i) {
      const __m256i tens = _mm256_mulhi_epu16(pairs[i], _mm256_set1_epi16(6554));
      const __m256i ones = lanes_minus(pairs[i], _mm256_mullo_epi16(tens, ten));
      quads[i] = _mm256_or_si256(_mm256_or_si256(tens, _mm256_slli_epi16(ones, 8)),
                                 _mm256_set1_epi16(0x3030));  // '0' is 0x30
    }
    const __m128i digits[4] = {_mm256_castsi256_si128(quads[0]), _mm256_castsi256_si128(quads[1]),
                               _mm256_extracti128_si256(quads[0], 1),
                               _mm256_extracti128_si256(quads[1], 1)};
    store_block(digits, heads, out, std::make_index_sequence<block_vectors>{});
  }
  return run_end;
}
#endif

using run_writer = char* (*)(const shape&, std::uint64_t, const std::uint16_t*,
                             const std::uint16_t*, char*);

template <run_writer write_run_lines, bool has_popcount>
[[gnu::always_inline]] inline char* write_words_inline(const shape& s, head& h,
                                                       sieved_words stretch, char* out) {
  const std::span<const std::uint64_t> words = stretch.words;
  // The tails of the primes since the head last changed (or the run last filled), in order.
  std::array<std::uint16_t, run_capacity + run_overread> run;
  std::uint16_t* tails = run.data();
  head current = h;
  // In every lane, the tail of the first number of the top byte of the word at `base`.
  const auto top_byte_tail = [&](std::uint32_t base) {
    const auto top = static_cast<std::uint16_t>(base - current.base + top_byte_first);
    return tail_lanes{top, top, top, top, top, top, top, top};
  };
  // Carried from word to word, so that a byte's tails cost an addition, not a broadcast of its
  // first number; set afresh where a head starts.
  tail_lanes byte_tail = top_byte_tail(stretch.word_first(words.size() - 1));
  const auto write_run = [&] {
    std::memset(tails, 0, run_overread * sizeof *tails);
    out = write_run_lines(s, current.bytes, run.data(), tails, out);
    tails = run.data();
  };
  // Makes the head that of `value`, for the words from the one at `base` down.
  const auto start_head = [&](std::uint32_t value, std::uint32_t base) {
    form_head(s, value, current);
    byte_tail = top_byte_tail(base);
  };
  for (std::size_t w = words.size(); w-- > 0;) {
    const std::uint64_t bits = words[w];
    const std::uint32_t base = stretch.word_first(w);
    // All of the word's numbers share the head when they lie in [base, base + 10000).
    const std::uint32_t tail0 = base - current.base;  // wraps around when base is below it
    if (tail0 > tail_scale - numbers_per_word) {
      // A new head, about one word in 40 at ten digits: the word's numbers from the head of its
      // top number up, then, if it starts below that head, the others under the head below.
      write_run();
      const std::uint32_t boundary = (base + numbers_per_word - 1) / tail_scale * tail_scale;
      if (boundary > base) {
        const std::uint64_t upper = bits & bits_from[boundary - base];
        if (upper != 0) {
          start_head(boundary, base);
          tails = append_word_tails<has_popcount>(upper, byte_tail, tails);
          write_run();
        }
        start_head(boundary - tail_scale, base);
        tails = append_word_tails<has_popcount>(bits & ~upper, byte_tail, tails);
      } else {
        start_head(boundary, base);
        tails = append_word_tails<has_popcount>(bits, byte_tail, tails);
      }
      continue;
    }
    tails = append_word_tails<has_popcount>(bits, byte_tail, tails);
    if (tails > run.data() + (run_capacity - word_bits)) {
      write_run();
    }
  }
  write_run();
  h = current;
  return out;
}

// Built for each level of processor the program may choose when it starts, with the
// compiler's own choice of instructions in each: the baseline counts a byte's primes from a
// table, the others with POPCNT; AVX2 also writes 11-byte lines a block at a time.
char* write_words_baseline(const shape& s, head& h, sieved_words words, char* out) {
  return write_words_inline<store_run, false>(s, h, words, out);
}

using words_writer = char* (*)(const shape&, head&, sieved_words, char*);

#if PRIMELIST_BUILDS_X86_64_V2
[[PRIMELIST_TARGET_X86_64_V2]] char* write_words_x86_64_v2(const shape& s, head& h,
                                                           sieved_words words, char* out) {
  return write_words_inline<store_run, true>(s, h, words, out);
}
#endif

#if PRIMELIST_BUILDS_X86_64_V3
[[PRIMELIST_TARGET_X86_64_V3]] char* write_words_x86_64_v3(const shape& s, head& h,
                                                           sieved_words words, char* out) {
  return write_words_inline<store_run_avx2, true>(s, h, words, out);
}
#endif

constexpr cpu_build<words_writer> builds[] = {
    {cpu_level::baseline, write_words_baseline},       // counts from a table
    PRIMELIST_BUILD(x86_64_v2, write_words_x86_64_v2)  // counts by POPCNT
    PRIMELIST_BUILD(x86_64_v3, write_words_x86_64_v3)  // 11-byte lines 16 at a time
};

// Chosen once, when the program starts, for the processor it runs on.
const words_writer fastest_write_words = build_for(builds, chosen_cpu_level());

}  // namespace

prime_line_writer::prime_line_writer(int digits, std::string_view line_end)
    : shape_{digits, line_end, line_end.size() + static_cast<std::size_t>(digits),
             line_end.size() + static_cast<std::size_t>(std::max(digits - 4, 0))} {}

char* prime_line_writer::write_words(sieved_words words, char* out) {
  if (shape_.digits <= 4) {
    // Short lines, of the 1229 primes below 10000 at most: one at a time.
    return store_words_slowly(shape_, head_, words, out);
  }
  return fastest_write_words(shape_, head_, words, out);
}

char* prime_line_writer::write_numbers(std::span<const std::uint32_t> primes, char* out) {
  for (const std::uint32_t value : primes) {
    out = store_line_of(shape_, head_, value, out);
  }
  return out;
}

}  // namespace primelist
