// The listing formatter's build for x86-64-v3 (AVX2): the loop over the sieve's words with
// byte counts by POPCNT, and lines of 11 bytes (ten digits after "\n", or nine after "\r\n"),
// the largest query's, written 16 at a time. A block's 176 bytes are 11 vectors of 16, each the
// head's bytes shuffled into place ORed with the digits of the one or two lines' tails it holds,
// shuffled from the 16 tails' digits, which are found in 16-bit lanes by multiplications: 11
// stores for 16 lines, not 32, and no table. Lines of other sizes are the baseline's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "app/lines/builds.hpp"
#include "app/lines/portable.hpp"
#include "app/lines/runs.hpp"
#include "app/prime_lines.hpp"
#include "cpu/cpu_builds.hpp"

#if PRIMELIST_BUILDS_x86_64_v3
#include <immintrin.h>

namespace primelist::lines {
namespace {

constexpr std::size_t block_lines = 16;
static_assert(block_lines - 1 <= run_overread, "a block's tails past the run's end");
constexpr std::size_t block_line_size = 11;
constexpr std::size_t block_head_size = block_line_size - 4;
constexpr std::size_t block_vectors = block_lines * block_line_size / 16;
static_assert(block_lines * block_line_size % 16 == 0);
// A block's last line may be the run's last: the rest of the block is stored past it.
static_assert((block_lines - 1) * block_line_size <= prime_line_writer::slack);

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
[[PRIMELIST_TARGET(x86_64_v3), gnu::always_inline]] inline __m256i lanes_minus(__m256i a,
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
[[PRIMELIST_TARGET(x86_64_v3), gnu::always_inline]] inline void store_block_vector(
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
[[PRIMELIST_TARGET(x86_64_v3), gnu::always_inline]] inline void store_block(
    const __m128i (&digits)[4], const __m128i (&heads)[block_vectors], char* out,
    std::index_sequence<v...> /*vectors*/) {
  (store_block_vector<v>(digits, heads, out), ...);
}

// A run's lines (a run_writer): lines of 11 bytes a block at a time, others as the baseline
// writes them. Each tail must be below tail_scale; reads up to 15 tails past `end`, and stores
// up to 15 lines' bytes past the last line.
[[PRIMELIST_TARGET(x86_64_v3)]] char* store_run_x86_64_v3(const shape& s, std::uint64_t head_bytes,
                                                          const std::uint16_t* tails,
                                                          const std::uint16_t* end, char* out) {
  if (s.line_size != block_line_size) {
    return store_run_baseline(s, head_bytes, tails, end, out);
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

}  // namespace

[[PRIMELIST_TARGET(x86_64_v3)]] char* write_words_x86_64_v3(const shape& s, head& h,
                                                            sieved_words words, char* out) {
  return write_words_in_runs<store_run_x86_64_v3, table_row_tails<true>>(s, h, words, out);
}

}  // namespace primelist::lines
#endif
