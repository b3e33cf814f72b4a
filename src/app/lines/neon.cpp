// The listing formatter's build for 64-bit ARM. Every such processor has NEON (Advanced SIMD), so
// this build is the one it runs, with no choice at run time, and it brings both steps.
//
// A word's tails: each byte's row of the table (its set bits' offsets in eight 16-bit lanes)
// plus the tail of the byte's first number, stored whole, as on other processors. Where each
// byte's tails go comes from one sum over the word, not a chain of eight counts: NEON's CNT
// counts the bits of all eight bytes at once, and one multiplication sums each byte's count with
// those of the bytes below it. The out-of-order ARM processors spend this step's time on integer
// operations, not on its loads and stores, so each byte takes as few as it can.
//
// The lines: 16 at a time, whatever their size (6 to 12 bytes). The four digits of 16 tails come
// from multiplications in 16-bit lanes, as four vectors of four lines' digits each. A block of 16
// lines of L bytes is L stores of 16 bytes, each a table lookup (TBL) of its lines' group of
// digits, or of a window of two groups shifted together (EXT), ORed with the head's bytes already
// in place. The head's vectors are made once a run, and hold the digits' '0' too, so that a digit
// is its value ORed with it. Each block's digits are found in the turn of the block before, for
// the processors that issue in order (Cortex-A53, A55): the two are independent, so either has
// work while the other waits.
#include <algorithm>
#include <array>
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
#include "cpu/register_pin.hpp"
#include "numbers/word_layout.hpp"

#if PRIMELIST_LINES_NEON
#include <arm_neon.h>

namespace primelist::lines {
// The level's own code, in a namespace named for it (builds.hpp says why).
namespace neon {
namespace {

// The first step (runs.hpp's word_tails): what a word hands on is, in every lane, the tail of
// the first number of its top byte, as the table rows' step has it.
struct summed_row_tails {
  using carried = uint16x8_t;
  static carried for_word(std::uint32_t word_tail) {
    return vdupq_n_u16(static_cast<std::uint16_t>(word_tail + top_byte_first));
  }
  static std::uint16_t* append(std::uint64_t bits, carried& c, std::uint16_t* tails) {
    // The count of each byte's set bits, in that byte (NEON's CNT), and byte k of `ends` the
    // bytes of the tails of bytes 0 to k, which stay below 256 (128 at most): byte k's tails
    // start where byte k - 1's end.
    constexpr std::uint64_t ones = ~std::uint64_t{0} / 0xFF;  // 0x01 in every byte
    const std::uint64_t n = vget_lane_u64(vreinterpret_u64_u8(vcnt_u8(vcreate_u8(bits))), 0);
    const std::uint64_t ends = n * (ones * sizeof *tails);
    auto* const out = reinterpret_cast<unsigned char*>(tails);
    const auto* const rows = reinterpret_cast<const unsigned char*>(byte_rows.data());
    constexpr auto d = static_cast<std::uint16_t>(numbers_per_byte);
    // The mask of a row's place, held in a register: a row's place is then one AND of the word
    // shifted, not a shift, a mask and a shift again.
    std::uint64_t row_mask = std::uint64_t{0xFF} << row_shift;
    PRIMELIST_KEEP_IN_GENERAL_REGISTER(row_mask);
    for (std::size_t k = 0; k < 8; ++k) {
      const std::uint64_t place =
          k == 0 ? bits << row_shift & row_mask : bits >> (8 * k - row_shift) & row_mask;
      const uint16x8_t row = vld1q_u16(reinterpret_cast<const std::uint16_t*>(rows + place));
      const std::size_t at = k == 0 ? 0 : (ends >> (8 * k - 8)) & 0xFF;
      const auto first = static_cast<std::uint16_t>(d * k);
      vst1q_u8(out + at, vreinterpretq_u8_u16(vaddq_u16(row, vsubq_u16(c, vdupq_n_u16(first)))));
    }
    c = vsubq_u16(c, vdupq_n_u16(static_cast<std::uint16_t>(numbers_per_word)));
    return tails + (ends >> 56) / sizeof *tails;
  }
};

// A block: 16 lines from 16 tails.
constexpr std::size_t block_lines = 16;
// The last block's turn also finds the digits of the block after it.
static_assert(2 * block_lines - 1 <= run_overread, "the tails read past the run's end");
constexpr std::size_t smallest_line = 6;  // "\n" and five digits
constexpr std::size_t largest_line = prime_line_writer::max_line_size;
// A block's last line may be the run's last: the rest of the block is stored past it.
static_assert((block_lines - 1) * largest_line <= prime_line_writer::slack);

// The head's vector before its lookup: its 8 bytes, then '0' in each of the others.
constexpr std::uint8_t zero_digit_at = 8;

// The four digits of the block's tails come as four vectors of four lines' digits each: group
// g holds those of the lines 4g to 4g + 3, line 4g + j's at 4j to 4j + 3. A 16-byte store
// overlaps at most four lines (the shortest are 6 bytes), so its lines' digits lie in one group,
// or in a window of four lines across two, the two shifted together (EXT): a lookup of one
// register either way. For lines of `line_size` bytes, each store v of a block: the lookup that
// places the head's bytes (and '0' where a digit goes), the first line of the group or window
// its digits are in, and the lookup of those digits there (0xFF, out of range: a zero).
template <std::size_t line_size>
struct block_plan {
  static constexpr std::size_t head_size = line_size - 4;
  std::array<std::array<std::uint8_t, 16>, line_size> head{}, digits{};
  std::array<std::size_t, line_size> first_line{};
};
template <std::size_t line_size>
constexpr block_plan<line_size> make_plan() {
  block_plan<line_size> p;
  for (std::size_t v = 0; v < line_size; ++v) {
    const std::size_t first = 16 * v / line_size;
    const std::size_t last = std::min((16 * v + 15) / line_size, block_lines - 1);
    // The group of its first line when its last line is in it too; else a window from its first.
    p.first_line[v] = first / 4 == last / 4 ? first / 4 * 4 : first;
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t line = (16 * v + k) / line_size;
      const std::size_t at = (16 * v + k) % line_size;
      p.head[v][k] = at < p.head_size ? static_cast<std::uint8_t>(at) : zero_digit_at;
      p.digits[v][k] =
          at < p.head_size || line >= block_lines
              ? 0xFF  // a head's byte, or past the block: stored over by the next one
              : static_cast<std::uint8_t>((line - p.first_line[v]) * 4 + at - p.head_size);
    }
  }
  return p;
}
template <std::size_t line_size>
constexpr block_plan<line_size> plan_for = make_plan<line_size>();

template <std::size_t line_size>
constexpr bool four_lines_at_most = [] {
  for (std::size_t v = 0; v < line_size; ++v) {
    const std::size_t last = std::min((16 * v + 15) / line_size, block_lines - 1);
    if (last > plan_for<line_size>.first_line[v] + 3) {
      return false;
    }
  }
  return true;
}();
static_assert([]<std::size_t... l>(std::index_sequence<l...>) {
  return (four_lines_at_most<smallest_line + l> && ...);
}(std::make_index_sequence<largest_line - smallest_line + 1>{}));

// The digits' multipliers, as the lanes of one vector, which the multiplications take by lane.
// A doubling multiplication's high half is (2 * x * m) >> 16, or (x * m) >> 15: t / 100 is that
// shifted on by 4 (digit_math.hpp's shift less 15), and x / 10, whose multiplier is even and its
// shift 16, is that of half the multiplier. Both fit the signed lanes, and so do their products'
// doubled high halves.
constexpr unsigned after_doubled_high_half = hundreds_of_tail.shift - 15;
static_assert(hundreds_of_tail.multiplier < 1U << 15 && tail_scale < 1U << 15);
static_assert(tens_of_pair.multiplier % 2 == 0 && tens_of_pair.shift == 16);
constexpr int hundreds_lane = 0;
constexpr int hundred_lane = 1;
constexpr int tens_lane = 2;
constexpr int tens_down_lane = 3;
constexpr std::array<std::int16_t, 8> multiplier_lanes = {
    static_cast<std::int16_t>(hundreds_of_tail.multiplier), 100,
    static_cast<std::int16_t>(tens_of_pair.multiplier / 2), static_cast<std::int16_t>(tens_down)};

// The two digits of each 16-bit lane (below 100) as values, x / 10 in its low byte and x % 10 in
// its high one (digit_math.hpp's tens_down).
inline uint16x8_t digit_pairs(uint16x8_t x, int16x8_t m) {
  const uint16x8_t tens =
      vreinterpretq_u16_s16(vqdmulhq_laneq_s16(vreinterpretq_s16_u16(x), m, tens_lane));
  return vmlsq_laneq_u16(vshlq_n_u16(x, 8), tens, vreinterpretq_u16_s16(m), tens_down_lane);
}

// The four digits of 8 tails as two groups of four lines' digits.
inline void tail_digits(const std::uint16_t* tails, int16x8_t m, uint8x16_t& lower,
                        uint8x16_t& upper) {
  const uint16x8_t t = vld1q_u16(tails);
  const uint16x8_t hundreds = vshrq_n_u16(
      vreinterpretq_u16_s16(vqdmulhq_laneq_s16(vreinterpretq_s16_u16(t), m, hundreds_lane)),
      after_doubled_high_half);
  const uint16x8_t rest = vmlsq_laneq_u16(t, hundreds, vreinterpretq_u16_s16(m), hundred_lane);
  const uint16x8_t first = digit_pairs(hundreds, m);
  const uint16x8_t last = digit_pairs(rest, m);
  lower = vreinterpretq_u8_u16(vzip1q_u16(first, last));
  upper = vreinterpretq_u8_u16(vzip2q_u16(first, last));
}

template <std::size_t line_size, std::size_t v>
inline void store_block_vector(const uint8x16_t (&groups)[4], const uint8x16_t (&heads)[line_size],
                               char* out) {
  constexpr std::size_t first = plan_for<line_size>.first_line[v];
  uint8x16_t window = groups[first / 4];
  if constexpr (first % 4 != 0) {
    window = vextq_u8(groups[first / 4], groups[first / 4 + 1], first % 4 * 4);
  }
  const uint8x16_t index = vld1q_u8(plan_for<line_size>.digits[v].data());
  vst1q_u8(reinterpret_cast<std::uint8_t*>(out + 16 * v),
           vorrq_u8(heads[v], vqtbl1q_u8(window, index)));
}

template <std::size_t line_size, std::size_t... v>
inline void store_block(const uint8x16_t (&groups)[4], const uint8x16_t (&heads)[line_size],
                        char* out, std::index_sequence<v...> /*stores*/) {
  (store_block_vector<line_size, v>(groups, heads, out), ...);
}

// The lines of a run of lines of `line_size` bytes, a block at a time (write_sized_run's
// blocks). Each tail must be below tail_scale; it reads up to 31 tails past `end`, and stores up
// to 15 lines' bytes past the last line.
template <std::size_t line_size>
struct run_blocks {
  static char* write(std::uint64_t head_bytes, const std::uint16_t* tails, const std::uint16_t* end,
                     char* out) {
    constexpr const block_plan<line_size>& plan = plan_for<line_size>;
    char* const run_end = out + static_cast<std::size_t>(end - tails) * line_size;
    const uint8x16_t head_vector = vcombine_u8(vcreate_u8(head_bytes), vdup_n_u8('0'));
    uint8x16_t heads[line_size];
    for (std::size_t v = 0; v < line_size; ++v) {
      heads[v] = vqtbl1q_u8(head_vector, vld1q_u8(plan.head[v].data()));
    }
    int16x8_t m = vld1q_s16(multiplier_lanes.data());
    PRIMELIST_KEEP_IN_REGISTER(m);
    // Each block's digits are found in the block before's turn: the two are independent, and a
    // processor that issues in order finds work while either waits. The last turn finds those of
    // the tails past the run's end (zeros).
    uint8x16_t groups[4];
    tail_digits(tails, m, groups[0], groups[1]);
    tail_digits(tails + 8, m, groups[2], groups[3]);
    for (; tails < end; tails += block_lines, out += block_lines * line_size) {
      PRIMELIST_MCA_BLOCK_BEGIN(line_size, block_lines);
      uint8x16_t next[4];
      tail_digits(tails + block_lines, m, next[0], next[1]);
      tail_digits(tails + block_lines + 8, m, next[2], next[3]);
      store_block<line_size>(groups, heads, out, std::make_index_sequence<line_size>{});
      for (std::size_t g = 0; g < 4; ++g) {
        groups[g] = next[g];
      }
      PRIMELIST_MCA_BLOCK_END(line_size, block_lines);
    }
    return run_end;
  }
};

}  // namespace
}  // namespace neon

char* write_words_neon(const shape& s, head& h, sieved_words words, char* out) {
  // A run a block at a time, with the block writer of its line size.
  return write_words_in_runs<
      write_sized_run<neon::run_blocks, neon::smallest_line, neon::largest_line>,
      neon::summed_row_tails>(s, h, words, out);
}

}  // namespace primelist::lines
#endif
