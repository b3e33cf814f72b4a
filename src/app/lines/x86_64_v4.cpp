// The listing formatter's build for x86-64-v4 (AVX-512 with VBMI and VBMI2). Both of its steps
// are its own.
//
// A word's tails: one compress (VBMI2) packs the offsets of the word's set bits, 64 bytes wide.
// A byte permute widens them to 16-bit lanes, and an addition moves them up by the word's place
// under the head. No table is read, and a word costs one store, or two when it holds more than
// 32 primes.
//
// A run's lines: 32 at a time, whatever their size (6 to 12 bytes). Multiplications in 16-bit
// lanes give the four digits of 32 tails as two vectors: each tail's first two digits, and its
// last two. Each 64-byte vector of the block is then one two-source byte permute (VBMI) of those
// two. Where the permute's mask is clear, the byte comes from its index vector, which holds the
// head's bytes; the index vectors are made once a run. A block of 32 lines of 11 bytes is 5.5
// vectors, of 10 bytes 5, all stored whole.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "app/lines/builds.hpp"
#include "app/lines/digit_math.hpp"
#include "app/lines/mca_regions.hpp"
#include "app/lines/portable.hpp"
#include "app/lines/runs.hpp"
#include "app/prime_lines.hpp"
#include "cpu/cpu_builds.hpp"

#if PRIMELIST_BUILDS_x86_64_v4
#include <immintrin.h>

namespace primelist::lines {
// The level's own code, in a namespace named for it (builds.hpp says why).
namespace x86_64_v4 {
namespace {

// The offset of each bit's number above its word's first, a byte each, bit 0's first: what the
// compress packs by a word's bits.
alignas(64) constexpr std::array<std::uint8_t, word_bits> offset_bytes = word_offsets;

// Byte permutes that widen the first 32 bytes of a vector, or the last 32, to 16-bit lanes (the
// high byte of each lane zeroed by the permute's mask, kept_bytes).
constexpr std::uint64_t kept_bytes = 0x5555555555555555;
constexpr std::array<std::uint8_t, 64> widening_from(std::size_t from) {
  std::array<std::uint8_t, 64> index{};
  for (std::size_t k = 0; k < index.size(); ++k) {
    index[k] = static_cast<std::uint8_t>(from + k / 2);
  }
  return index;
}
alignas(64) constexpr std::array<std::uint8_t, 64> widen_first = widening_from(0);
alignas(64) constexpr std::array<std::uint8_t, 64> widen_last = widening_from(32);

// A vector's 64 bytes, from a table aligned to them.
[[PRIMELIST_TARGET_x86_64_v4, gnu::always_inline]] inline __m512i load_vector(
    const std::array<std::uint8_t, 64>& bytes) {
  return _mm512_load_si512(reinterpret_cast<const __m512i*>(bytes.data()));
}

// The first step (runs.hpp's word_tails): what a word hands on is its first number's tail, in a
// general register, broadcast once a word.
struct compressed_tails {
  using carried = std::uint32_t;
  static carried for_word(std::uint32_t word_tail) { return word_tail; }
  // Stores 32 tails, or 64 when the word has more than 32 primes.
  [[PRIMELIST_TARGET_x86_64_v4]] static std::uint16_t* append(std::uint64_t bits, carried& c,
                                                              std::uint16_t* tails) {
    // Merged into a zero made afresh for each word rather than zeroing by the mask: a processor
    // may take a compress's destination as one of its sources, which would chain each word's
    // compress to the last one's.
    __m512i zero = _mm512_setzero_si512();
    PRIMELIST_KEEP_IN_REGISTER(zero);
    const __m512i packed = _mm512_mask_compress_epi8(zero, bits, load_vector(offset_bytes));
    const __m512i shift = _mm512_set1_epi16(static_cast<short>(c));
    _mm512_storeu_si512(tails, _mm512_add_epi16(_mm512_maskz_permutexvar_epi8(
                                                    kept_bytes, load_vector(widen_first), packed),
                                                shift));
    const auto count = static_cast<std::size_t>(std::popcount(bits));
    if (count > 32) [[unlikely]] {
      // Rare: more than 32 primes among a word's 240 numbers. The rest of the 64.
      _mm512_storeu_si512(
          tails + 32,
          _mm512_add_epi16(
              _mm512_maskz_permutexvar_epi8(kept_bytes, load_vector(widen_last), packed), shift));
    }
    c -= numbers_per_word;
    return tails + count;
  }
};

// A block: 32 lines, 32 tails read at once.
constexpr std::size_t block_lines = 32;
static_assert(block_lines - 1 <= run_overread, "a block's tails past the run's end");
constexpr std::size_t smallest_line = 6;  // "\n" and five digits
constexpr std::size_t largest_line = prime_line_writer::max_line_size;

// For lines of `line_size` bytes, each vector of a block: where the mask is set, the permute's
// index of the digit's byte (the first two digits of tail i at 2i and 2i + 1 of the first
// source, the last two at 64 + 2i and 64 + 2i + 1, the second source); where it is clear, the
// byte of the head's 8 at that place of the line, which the run's index takes from the head.
template <std::size_t line_size>
struct block_plan {
  static constexpr std::size_t head_size = line_size - 4;
  static constexpr std::size_t vectors = (block_lines * line_size + 63) / 64;
  std::array<std::array<std::uint8_t, 64>, vectors> index{};
  std::array<std::uint64_t, vectors> digits{};
};
template <std::size_t line_size>
constexpr block_plan<line_size> make_plan() {
  block_plan<line_size> p;
  for (std::size_t v = 0; v < p.vectors; ++v) {
    for (std::size_t k = 0; k < 64; ++k) {
      const std::size_t line = (64 * v + k) / line_size;
      const std::size_t at = (64 * v + k) % line_size;
      if (line >= block_lines) {
        continue;  // past the block: stored over by the next one, or in the slack
      }
      if (at < p.head_size) {
        p.index[v][k] = static_cast<std::uint8_t>(at);
      } else {
        const std::size_t digit = at - p.head_size;
        p.index[v][k] = static_cast<std::uint8_t>((digit < 2 ? 0 : 64) + 2 * line + digit % 2);
        p.digits[v] |= std::uint64_t{1} << k;
      }
    }
  }
  return p;
}
template <std::size_t line_size>
alignas(64) constexpr block_plan<line_size> plan_for = make_plan<line_size>();

// A block's last line may be the run's last: the rest of its whole vectors is stored past it.
template <std::size_t line_size>
constexpr bool block_fits_slack =
    block_plan<line_size>::vectors * 64 - line_size <= prime_line_writer::slack;
static_assert([]<std::size_t... l>(std::index_sequence<l...>) {
  return (block_fits_slack<smallest_line + l> && ...);
}(std::make_index_sequence<largest_line - smallest_line + 1>{}));

// The multipliers of the digits, held in registers rather than unfolded into shifts and
// additions.
struct multipliers {
  __m512i hundred, tens_down;
};

// The two decimal digits of each 16-bit lane (below 100), the first in its low byte: '0' is
// added to x / 10 there and to x % 10 above it (digit_math.hpp's tens_down).
[[PRIMELIST_TARGET_x86_64_v4, gnu::always_inline]] inline __m512i digit_pairs(
    __m512i x, const multipliers& m) {
  const __m512i tens =
      _mm512_mulhi_epu16(x, _mm512_set1_epi16(static_cast<short>(tens_of_pair.multiplier)));
  return _mm512_add_epi16(
      _mm512_sub_epi16(_mm512_slli_epi16(x, 8), _mm512_mullo_epi16(tens, m.tens_down)),
      _mm512_set1_epi16(0x3030));  // '0' is 0x30
}

template <std::size_t line_size, std::size_t... v>
[[PRIMELIST_TARGET_x86_64_v4, gnu::always_inline]] inline void store_block(
    __m512i first, __m512i last, const __m512i (&index)[sizeof...(v)], char* out,
    std::index_sequence<v...> /*vectors*/) {
  constexpr const block_plan<line_size>& plan = plan_for<line_size>;
  (_mm512_storeu_si512(out + 64 * v,
                       _mm512_mask2_permutex2var_epi8(first, index[v], plan.digits[v], last)),
   ...);
}

// The lines of a run of lines of `line_size` bytes, a block at a time (write_sized_run's
// blocks). Each tail must be below tail_scale; it reads up to 31 tails past `end`, and stores up
// to a block's whole vectors past the last line.
template <std::size_t line_size>
struct run_blocks {
  [[PRIMELIST_TARGET_x86_64_v4]] static char* write(std::uint64_t head_bytes,
                                                    const std::uint16_t* tails,
                                                    const std::uint16_t* end, char* out) {
    using plan_type = block_plan<line_size>;
    constexpr const plan_type& plan = plan_for<line_size>;
    char* const run_end = out + static_cast<std::size_t>(end - tails) * line_size;
    // The index vectors: the head's bytes, from the head in every 8 bytes, where the digits are
    // not.
    const __m512i head_vector = _mm512_set1_epi64(static_cast<long long>(head_bytes));
    __m512i index[plan_type::vectors];
    for (std::size_t v = 0; v < plan_type::vectors; ++v) {
      const __m512i at = load_vector(plan.index[v]);
      index[v] = _mm512_mask_permutexvar_epi8(at, ~plan.digits[v], at, head_vector);
    }
    multipliers m = {_mm512_set1_epi16(100), _mm512_set1_epi16(static_cast<short>(tens_down))};
    PRIMELIST_KEEP_IN_REGISTER(m.hundred);
    PRIMELIST_KEEP_IN_REGISTER(m.tens_down);
    for (; tails < end; tails += block_lines, out += block_lines * line_size) {
      PRIMELIST_MCA_BLOCK_BEGIN(line_size, block_lines);
      const __m512i t = _mm512_loadu_si512(tails);
      // t / 100 (digit_math.hpp's hundreds_of_tail), and t % 100.
      const __m512i hundreds = _mm512_srli_epi16(
          _mm512_mulhi_epu16(t, _mm512_set1_epi16(static_cast<short>(hundreds_of_tail.multiplier))),
          after_high_half(hundreds_of_tail));
      const __m512i rest = _mm512_sub_epi16(t, _mm512_mullo_epi16(hundreds, m.hundred));
      store_block<line_size>(digit_pairs(hundreds, m), digit_pairs(rest, m), index, out,
                             std::make_index_sequence<plan_type::vectors>{});
      PRIMELIST_MCA_BLOCK_END(line_size, block_lines);
    }
    return run_end;
  }
};

}  // namespace
}  // namespace x86_64_v4

[[PRIMELIST_TARGET_x86_64_v4]] char* write_words_x86_64_v4(const shape& s, head& h,
                                                           sieved_words words, char* out) {
  // A run a block at a time, with the block writer of its line size.
  return write_words_in_runs<
      write_sized_run<x86_64_v4::run_blocks, x86_64_v4::smallest_line, x86_64_v4::largest_line>,
      x86_64_v4::compressed_tails>(s, h, words, out);
}

}  // namespace primelist::lines
#endif
