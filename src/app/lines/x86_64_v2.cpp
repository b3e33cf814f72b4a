// The listing formatter's build for x86-64-v2 (SSSE3, SSE4.2, POPCNT), which x86-64-v3
// processors run too: the loop over the sieve's words with each byte's count of primes by
// POPCNT, and a run's lines written 16 at a time, whatever their size (6 to 12 bytes). A block
// of 16 lines of L bytes is L stores of 16 bytes, each the head's bytes shuffled into place
// (SSSE3's byte shuffle) ORed with the digits of the lines it holds, shuffled from the 16 tails'
// digits, which come from multiplications in 16-bit lanes: L stores for 16 lines, not 32, and no
// table of digits.
#include <array>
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

#if PRIMELIST_BUILDS_x86_64_v2
#include <immintrin.h>

namespace primelist::lines {
namespace {

// A block: 16 lines from 16 tails.
constexpr std::size_t block_lines = 16;
static_assert(block_lines - 1 <= run_overread, "a block's tails past the run's end");
constexpr std::size_t smallest_line = 6;  // "\n" and five digits
constexpr std::size_t largest_line = prime_line_writer::max_line_size;
// A block's last line may be the run's last: the rest of the block is stored past it.
static_assert((block_lines - 1) * largest_line <= prime_line_writer::slack);

// The four digits of the block's tails come as four vectors of four lines' digits each: group
// g holds the lines 4g to 4g + 3. For lines of `line_size` bytes, each 16-byte store of a
// block: the shuffle that places the head's bytes (0x80: a zero), and those that take its
// lines' digits from the one or two groups they are in (a store overlaps at most four lines;
// `first_group` and `second_group`, the same one when all its digits lie in one).
template <std::size_t line_size>
struct block_plan {
  static constexpr std::size_t head_size = line_size - 4;
  std::array<std::array<std::uint8_t, 16>, line_size> head{}, first{}, second{};
  std::array<std::size_t, line_size> first_group{}, second_group{};
};
template <std::size_t line_size>
constexpr block_plan<line_size> make_plan() {
  block_plan<line_size> p;
  for (std::size_t v = 0; v < line_size; ++v) {
    p.first_group[v] = 16 * v / line_size / 4;
    p.second_group[v] = (16 * v + 15) / line_size / 4;
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t line = (16 * v + k) / line_size;
      const std::size_t at = (16 * v + k) % line_size;
      p.head[v][k] = at < p.head_size ? static_cast<std::uint8_t>(at) : 0x80;
      p.first[v][k] = 0x80;
      p.second[v][k] = 0x80;
      if (at >= p.head_size) {
        const auto digit = static_cast<std::uint8_t>(line % 4 * 4 + at - p.head_size);
        (line / 4 == p.first_group[v] ? p.first : p.second)[v][k] = digit;
      }
    }
  }
  return p;
}
template <std::size_t line_size>
constexpr block_plan<line_size> plan_for = make_plan<line_size>();

template <std::size_t line_size>
constexpr bool two_groups_at_most = [] {
  for (std::size_t v = 0; v < line_size; ++v) {
    if (plan_for<line_size>.second_group[v] > plan_for<line_size>.first_group[v] + 1) {
      return false;
    }
  }
  return true;
}();
static_assert([]<std::size_t... l>(std::index_sequence<l...>) {
  return (two_groups_at_most<smallest_line + l> && ...);
}(std::make_index_sequence<largest_line - smallest_line + 1>{}));

[[PRIMELIST_TARGET_x86_64_v2, gnu::always_inline]] inline __m128i load_mask(
    const std::array<std::uint8_t, 16>& bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data()));
}

template <std::size_t line_size, std::size_t v>
[[PRIMELIST_TARGET_x86_64_v2, gnu::always_inline]] inline void store_block_vector(
    const __m128i (&groups)[4], const __m128i (&heads)[line_size], char* out) {
  constexpr const block_plan<line_size>& plan = plan_for<line_size>;
  __m128i x = _mm_or_si128(heads[v],
                           _mm_shuffle_epi8(groups[plan.first_group[v]], load_mask(plan.first[v])));
  if constexpr (plan.second_group[v] != plan.first_group[v]) {
    x = _mm_or_si128(x, _mm_shuffle_epi8(groups[plan.second_group[v]], load_mask(plan.second[v])));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * v), x);
}

template <std::size_t line_size, std::size_t... v>
[[PRIMELIST_TARGET_x86_64_v2, gnu::always_inline]] inline void store_block(
    const __m128i (&groups)[4], const __m128i (&heads)[line_size], char* out,
    std::index_sequence<v...> /*stores*/) {
  (store_block_vector<line_size, v>(groups, heads, out), ...);
}

// The multipliers of the digits, held in registers rather than unfolded into shifts and
// additions.
struct multipliers {
  __m128i hundred, tens_down;
};

// The two decimal digits of each 16-bit lane (below 100), the first in its low byte: '0' is
// added to x / 10 there and to x % 10 above it (digit_math.hpp's tens_down).
[[PRIMELIST_TARGET_x86_64_v2, gnu::always_inline]] inline __m128i digit_pairs(
    __m128i x, const multipliers& m) {
  const __m128i tens =
      _mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(tens_of_pair.multiplier)));
  return _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(x, 8), _mm_mullo_epi16(tens, m.tens_down)),
                       _mm_set1_epi16(0x3030));  // '0' is 0x30
}

// The four digits of 8 tails as two groups of four lines' digits.
[[PRIMELIST_TARGET_x86_64_v2, gnu::always_inline]] inline void tail_digits(
    const std::uint16_t* tails, const multipliers& m, __m128i& lower, __m128i& upper) {
  const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tails));
  // t / 100 (digit_math.hpp's hundreds_of_tail), and t % 100.
  const __m128i hundreds = _mm_srli_epi16(
      _mm_mulhi_epu16(t, _mm_set1_epi16(static_cast<short>(hundreds_of_tail.multiplier))),
      after_high_half(hundreds_of_tail));
  const __m128i rest = _mm_sub_epi16(t, _mm_mullo_epi16(hundreds, m.hundred));
  const __m128i first = digit_pairs(hundreds, m);
  const __m128i last = digit_pairs(rest, m);
  lower = _mm_unpacklo_epi16(first, last);
  upper = _mm_unpackhi_epi16(first, last);
}

// The lines of a run of lines of `line_size` bytes, a block at a time (write_sized_run's
// blocks). Each tail must be below tail_scale; it reads up to 15 tails past `end`, and stores up
// to 15 lines' bytes past the last line.
template <std::size_t line_size>
struct run_blocks {
  [[PRIMELIST_TARGET_x86_64_v2]] static char* write(std::uint64_t head_bytes,
                                                    const std::uint16_t* tails,
                                                    const std::uint16_t* end, char* out) {
    constexpr const block_plan<line_size>& plan = plan_for<line_size>;
    char* const run_end = out + static_cast<std::size_t>(end - tails) * line_size;
    const __m128i head_vector = _mm_cvtsi64_si128(static_cast<long long>(head_bytes));
    __m128i heads[line_size];
    for (std::size_t v = 0; v < line_size; ++v) {
      heads[v] = _mm_shuffle_epi8(head_vector, load_mask(plan.head[v]));
    }
    multipliers m = {_mm_set1_epi16(100), _mm_set1_epi16(static_cast<short>(tens_down))};
    keep_in_register(m.hundred);
    keep_in_register(m.tens_down);
    for (; tails < end; tails += block_lines, out += block_lines * line_size) {
      PRIMELIST_MCA_BLOCK_BEGIN(line_size, block_lines);
      __m128i groups[4];
      tail_digits(tails, m, groups[0], groups[1]);
      tail_digits(tails + 8, m, groups[2], groups[3]);
      store_block<line_size>(groups, heads, out, std::make_index_sequence<line_size>{});
      PRIMELIST_MCA_BLOCK_END(line_size, block_lines);
    }
    return run_end;
  }
};

}  // namespace

[[PRIMELIST_TARGET_x86_64_v2]] char* write_words_x86_64_v2(const shape& s, head& h,
                                                           sieved_words words, char* out) {
  // A run a block at a time, with the block writer of its line size.
  return write_words_in_runs<write_sized_run<run_blocks, smallest_line, largest_line>,
                             table_row_tails<true>>(s, h, words, out);
}

}  // namespace primelist::lines
#endif
