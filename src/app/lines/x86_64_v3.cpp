// The listing formatter's build for x86-64-v3 (AVX2, BMI1, BMI2). Both of its steps are its own.
//
// A word's tails: two sieve bytes make one 32-byte store of 16 tails. Each byte's offsets come
// from a table as 8 bytes, the lower byte's moved up past the upper byte's primes by one byte
// shuffle. The 16 offsets are widened to 16-bit lanes and moved up by their place under the head.
// A word costs four stores rather than eight, and the places of its pairs come from BZHI and
// POPCNT on the word itself, so that no store waits on the one before.
//
// A run's lines: 32 at a time, whatever their size (6 to 12 bytes). The block is two halves of
// 16 lines, the first half's bytes in the low 128-bit lane of each vector and the second half's
// in the high lane, since AVX2 shuffles bytes only within a lane. Multiplications in 16-bit
// lanes give the digits of both halves at once. Each 16 bytes of a half take their digits by one
// byte shuffle from the four lines they touch, and their head's bytes by an OR. Two such vectors
// make two 32-byte stores, one in each half of the block, by a swap of lanes.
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
#include "app/lines/tables.hpp"
#include "app/prime_lines.hpp"
#include "cpu/cpu_builds.hpp"
#include "numbers/word_layout.hpp"

#if PRIMELIST_BUILDS_x86_64_v3
#include <immintrin.h>

namespace primelist::lines {
// The level's own code, in a namespace named for it (builds.hpp says why).
namespace x86_64_v3 {
namespace {

// A quad is four bytes of a word, half of it. For each value of a byte and each place k of the
// byte in its quad (0 its top byte): the numbers of the byte's set bits above the quad's first,
// largest first, as bytes (below a quad's 120 numbers), then zeros. A word's two quads then take
// one base each, not a base for each pair of bytes.
constexpr std::size_t quad_bytes = 4;
using offset_row = std::array<std::uint8_t, 8>;
alignas(64) constexpr std::array<std::array<offset_row, quad_bytes>, 256> quad_rows = [] {
  std::array<std::array<offset_row, quad_bytes>, 256> rows{};
  for (std::size_t value = 0; value < 256; ++value) {
    const auto count = static_cast<std::size_t>(std::popcount(value));
    for (std::size_t k = 0; k < quad_bytes; ++k) {
      const auto above = static_cast<std::uint32_t>(numbers_per_byte * (quad_bytes - 1 - k));
      for (std::size_t i = 0; i < count; ++i) {
        rows[value][k][i] = static_cast<std::uint8_t>(byte_rows[value][i] + above);
      }
    }
  }
  return rows;
}();
static_assert(numbers_per_byte * quad_bytes <= 256, "a quad's offsets fit in bytes");

// For each value of a byte: the shuffle that moves the 8 bytes of the next byte's row up past the
// byte's own primes (0x80: a zero).
alignas(64) constexpr std::array<std::array<std::uint8_t, 16>, 256> move_past = [] {
  std::array<std::array<std::uint8_t, 16>, 256> moves{};
  for (std::size_t value = 0; value < 256; ++value) {
    const auto count = static_cast<std::size_t>(std::popcount(value));
    for (std::size_t j = 0; j < 16; ++j) {
      moves[value][j] = j >= count && j < count + 8 ? static_cast<std::uint8_t>(j - count) : 0x80;
    }
  }
  return moves;
}();

// A byte's place in both tables is its value times 16: a rotation and a mask of the word.
constexpr unsigned place_shift = 4;
static_assert(sizeof(move_past[0]) == 1U << place_shift);
static_assert(sizeof(quad_rows[0]) == 2U << place_shift);

// The first step (runs.hpp's word_tails). What a word hands on is, in every lane, the tail of the
// first number of its upper quad (its bytes 0 to 3).
struct paired_tails {
  using carried = __m128i;
  static carried for_word(std::uint32_t word_tail) {
    return _mm_set1_epi16(
        static_cast<short>(word_tail + numbers_per_word - quad_bytes * numbers_per_byte));
  }
  // Stores 16 tails from the place of each pair of bytes: up to word_bits.
  [[PRIMELIST_TARGET_x86_64_v3]] static std::uint16_t* append(std::uint64_t bits, carried& c,
                                                              std::uint16_t* tails) {
    __m256i quad = _mm256_set1_epi16(static_cast<short>(quad_bytes * numbers_per_byte));
    PRIMELIST_KEEP_IN_REGISTER(quad);
    const __m256i upper_quad = _mm256_broadcastsi128_si256(c);
    const __m256i lower_quad = _mm256_sub_epi16(upper_quad, quad);
    c = _mm_sub_epi16(c, _mm_set1_epi16(static_cast<short>(numbers_per_word)));
    const auto* const rows = reinterpret_cast<const unsigned char*>(quad_rows.data());
    const auto* const moves = reinterpret_cast<const unsigned char*>(move_past.data());
    constexpr std::uint64_t place_mask = 0xFFU << place_shift;
    for (std::size_t pair = 0; pair < 4; ++pair) {
      // The pair's upper byte (the larger numbers) is byte 2 * pair, its lower one the next.
      const auto rotation = [](std::size_t byte) {
        return static_cast<int>((8 * byte + 64 - place_shift) % 64);
      };
      const std::size_t upper = std::rotr(bits, rotation(2 * pair)) & place_mask;
      const std::size_t lower = std::rotr(bits, rotation(2 * pair + 1)) & place_mask;
      const std::size_t k = 2 * pair % quad_bytes;  // the upper byte's place in its quad
      const __m128i upper_row = _mm_loadl_epi64(
          reinterpret_cast<const __m128i*>(rows + 2 * upper + sizeof(offset_row) * k));
      const __m128i lower_row = _mm_loadl_epi64(
          reinterpret_cast<const __m128i*>(rows + 2 * lower + sizeof(offset_row) * (k + 1)));
      const __m128i offsets = _mm_or_si128(
          upper_row,
          _mm_shuffle_epi8(lower_row,
                           _mm_load_si128(reinterpret_cast<const __m128i*>(moves + upper))));
      // The pair's tails start past those of the bytes before it.
      std::uint16_t* const at =
          tails +
          (pair == 0 ? 0 : std::popcount(_bzhi_u64(bits, static_cast<unsigned>(16 * pair))));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at),
                          _mm256_add_epi16(_mm256_cvtepu8_epi16(offsets),
                                           2 * pair < quad_bytes ? upper_quad : lower_quad));
    }
    return tails + std::popcount(bits);
  }
};

// A block: 32 lines from 32 tails, two halves of 16 lines.
constexpr std::size_t block_lines = 32;
constexpr std::size_t half_lines = block_lines / 2;
static_assert(block_lines - 1 <= run_overread, "a block's tails past the run's end");
constexpr std::size_t smallest_line = 6;  // "\n" and five digits
constexpr std::size_t largest_line = prime_line_writer::max_line_size;
// A block's last line may be the run's last: the rest of the block is stored past it.
static_assert((block_lines - 1) * largest_line <= prime_line_writer::slack);

// The digits of a half come in groups of four lines' digits, 16 bytes in each lane: group g holds
// the lines 4g to 4g + 3 of each half. A half of lines of L bytes is L pieces of 16 bytes. Each
// piece takes its digits from a window of four lines that holds the lines it touches (at most
// four): a group, or two groups joined by a byte alignment where it crosses from one to the next.
// For each piece: the shuffle of the window's bytes into place (0x80: a zero), and the shuffle
// of the head's bytes, whose byte 8 is '0' (the digits' places: a digit ORed with '0' is its
// character), the same in both lanes.
template <std::size_t line_size>
struct block_plan {
  static constexpr std::size_t head_size = line_size - 4;
  std::array<std::array<std::uint8_t, 32>, line_size> head{}, digits{};
  // The window of piece v: its group's bytes from window_from[v] on, then the next group's.
  std::array<std::size_t, line_size> group{}, window_from{};
};
constexpr std::uint8_t head_zero = 8;  // the byte of the head's vector that holds '0'
template <std::size_t line_size>
constexpr block_plan<line_size> make_plan() {
  block_plan<line_size> p;
  for (std::size_t v = 0; v < line_size; ++v) {
    const std::size_t first_line = 16 * v / line_size;
    const std::size_t last_line = (16 * v + 15) / line_size;
    p.group[v] = first_line / 4;
    // A window within one group is the group; else it starts at the piece's first line.
    const std::size_t window = first_line / 4 == last_line / 4 ? first_line / 4 * 4 : first_line;
    p.window_from[v] = 4 * (window % 4);
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t line = (16 * v + k) / line_size;
      const std::size_t at = (16 * v + k) % line_size;
      const bool digit = at >= p.head_size;
      const auto head = static_cast<std::uint8_t>(digit ? head_zero : at);
      const auto from =
          static_cast<std::uint8_t>(digit ? 4 * (line - window) + at - p.head_size : 0x80);
      p.head[v][k] = p.head[v][k + 16] = head;
      p.digits[v][k] = p.digits[v][k + 16] = from;
    }
  }
  return p;
}
template <std::size_t line_size>
alignas(32) constexpr block_plan<line_size> plan_for = make_plan<line_size>();

// Every piece's lines lie in one window of four.
template <std::size_t line_size>
constexpr bool windows_hold_pieces = [] {
  for (std::size_t v = 0; v < line_size; ++v) {
    const std::size_t first_line = 16 * v / line_size;
    if ((16 * v + 15) / line_size > first_line + 3 || (16 * v + 15) / line_size >= half_lines) {
      return false;
    }
  }
  return true;
}();
static_assert([]<std::size_t... l>(std::index_sequence<l...>) {
  return (windows_hold_pieces<smallest_line + l> && ...);
}(std::make_index_sequence<largest_line - smallest_line + 1>{}));

[[PRIMELIST_TARGET_x86_64_v3, gnu::always_inline]] inline __m256i load_mask(
    const std::array<std::uint8_t, 32>& bytes) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes.data()));
}

// The multipliers of the digits, held in registers rather than unfolded into shifts and
// additions.
struct multipliers {
  __m256i hundred, tens_down;
};

// The two decimal digits of each 16-bit lane (below 100), the first in its low byte, as values
// 0 to 9 (digit_math.hpp's tens_down): the head's '0' makes them characters.
[[PRIMELIST_TARGET_x86_64_v3, gnu::always_inline]] inline __m256i digit_pairs(
    __m256i x, const multipliers& m) {
  const __m256i tens =
      _mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(tens_of_pair.multiplier)));
  return _mm256_sub_epi16(_mm256_slli_epi16(x, 8), _mm256_mullo_epi16(tens, m.tens_down));
}

// The four digits of 16 tails, 8 of each half, as two groups in each lane.
[[PRIMELIST_TARGET_x86_64_v3, gnu::always_inline]] inline void tail_digits(__m256i t,
                                                                           const multipliers& m,
                                                                           __m256i& lower,
                                                                           __m256i& upper) {
  // t / 100 (digit_math.hpp's hundreds_of_tail), and t % 100.
  const __m256i hundreds = _mm256_srli_epi16(
      _mm256_mulhi_epu16(t, _mm256_set1_epi16(static_cast<short>(hundreds_of_tail.multiplier))),
      after_high_half(hundreds_of_tail));
  const __m256i rest = _mm256_sub_epi16(t, _mm256_mullo_epi16(hundreds, m.hundred));
  const __m256i first = digit_pairs(hundreds, m);
  const __m256i last = digit_pairs(rest, m);
  lower = _mm256_unpacklo_epi16(first, last);
  upper = _mm256_unpackhi_epi16(first, last);
}

// Piece v of both halves: its window's digits shuffled into place, ORed with the head's bytes.
template <std::size_t line_size, std::size_t v>
[[PRIMELIST_TARGET_x86_64_v3, gnu::always_inline]] inline __m256i piece(
    const __m256i (&groups)[4], const __m256i (&heads)[line_size]) {
  constexpr const block_plan<line_size>& plan = plan_for<line_size>;
  __m256i window = groups[plan.group[v]];
  constexpr int from = static_cast<int>(plan.window_from[v]);  // an immediate when unoptimised
  if constexpr (from != 0) {
    window = _mm256_alignr_epi8(groups[plan.group[v] + 1], window, from);
  }
  return _mm256_or_si256(heads[v], _mm256_shuffle_epi8(window, load_mask(plan.digits[v])));
}

// Pieces 2u and 2u + 1 of both halves: one 32-byte store in each half; a last odd piece as two
// 16-byte stores. Optimised builds inline it. It is not always_inline: an unoptimised build would
// then hold every piece's vectors in one frame (7.6 KB for lines of 12 bytes), too much for the
// 12 KiB stack that the program runs on.
template <std::size_t line_size, std::size_t u>
[[PRIMELIST_TARGET_x86_64_v3]] inline void store_pieces(const __m256i (&groups)[4],
                                                        const __m256i (&heads)[line_size],
                                                        char* out) {
  char* const first_half = out + 32 * u;
  char* const second_half = out + half_lines * line_size + 32 * u;
  const __m256i a = piece<line_size, 2 * u>(groups, heads);
  if constexpr (2 * u + 1 < line_size) {
    const __m256i b = piece<line_size, 2 * u + 1>(groups, heads);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(first_half),
                        _mm256_permute2x128_si256(a, b, 0x20));  // the low lanes of a and b
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(second_half),
                        _mm256_permute2x128_si256(a, b, 0x31));  // their high lanes
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first_half), _mm256_castsi256_si128(a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(second_half), _mm256_extracti128_si256(a, 1));
  }
}

template <std::size_t line_size, std::size_t... u>
[[PRIMELIST_TARGET_x86_64_v3, gnu::always_inline]] inline void store_block(
    const __m256i (&groups)[4], const __m256i (&heads)[line_size], char* out,
    std::index_sequence<u...> /*pairs of pieces*/) {
  (store_pieces<line_size, u>(groups, heads, out), ...);
}

// The lines of a run of lines of `line_size` bytes, a block at a time (write_sized_run's
// blocks). Each tail must be below tail_scale; it reads up to 31 tails past `end`, and stores up
// to 31 lines' bytes past the last line. Named apart from every other level's blocks: GCC gives
// write_sized_run's instances for a template of this file's unnamed namespace the same weak
// symbol as another file's of the same name, and an unoptimised build then keeps one of them.
template <std::size_t line_size>
struct lane_blocks {
  [[PRIMELIST_TARGET_x86_64_v3]] static char* write(std::uint64_t head_bytes,
                                                    const std::uint16_t* tails,
                                                    const std::uint16_t* end, char* out) {
    constexpr const block_plan<line_size>& plan = plan_for<line_size>;
    char* const run_end = out + static_cast<std::size_t>(end - tails) * line_size;
    // Each lane: the head's 8 bytes, then eight '0's.
    constexpr auto zeros = std::bit_cast<long long>(~std::uint64_t{0} / 0xFF * '0');
    const auto head = static_cast<long long>(head_bytes);
    const __m256i head_vector = _mm256_set_epi64x(zeros, head, zeros, head);
    __m256i heads[line_size];
    for (std::size_t v = 0; v < line_size; ++v) {
      heads[v] = _mm256_shuffle_epi8(head_vector, load_mask(plan.head[v]));
    }
    multipliers m = {_mm256_set1_epi16(static_cast<short>(hundreds_of_tail.divisor)),
                     _mm256_set1_epi16(static_cast<short>(tens_down))};
    PRIMELIST_KEEP_IN_REGISTER(m.hundred);
    PRIMELIST_KEEP_IN_REGISTER(m.tens_down);
    for (; tails < end; tails += block_lines, out += block_lines * line_size) {
      PRIMELIST_MCA_BLOCK_BEGIN(line_size, block_lines);
      // Tails 0-7 and 16-23 in one vector, 8-15 and 24-31 in the other: each lane one half's.
      const auto* const t = reinterpret_cast<const __m128i*>(tails);
      __m256i groups[4];
      tail_digits(_mm256_loadu2_m128i(t + 2, t), m, groups[0], groups[1]);
      tail_digits(_mm256_loadu2_m128i(t + 3, t + 1), m, groups[2], groups[3]);
      store_block<line_size>(groups, heads, out, std::make_index_sequence<(line_size + 1) / 2>{});
      PRIMELIST_MCA_BLOCK_END(line_size, block_lines);
    }
    return run_end;
  }
};

}  // namespace
}  // namespace x86_64_v3

[[PRIMELIST_TARGET_x86_64_v3]] char* write_words_x86_64_v3(const shape& s, head& h,
                                                           sieved_words words, char* out) {
  // A run a block at a time, with the block writer of its line size.
  return write_words_in_runs<
      write_sized_run<x86_64_v3::lane_blocks, x86_64_v3::smallest_line, x86_64_v3::largest_line>,
      x86_64_v3::paired_tails>(s, h, words, out);
}

}  // namespace primelist::lines
#endif
