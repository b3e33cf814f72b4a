// The presieve's patterns, built when the program starts (in well under a millisecond) rather than
// at compile time, where they took seconds: each pattern's multiples crossed off over all its
// stored bytes, its period and the stretch after it alike.
#include "numbers/presieve_patterns.hpp"

#include <algorithm>

#include "numbers/wheel.hpp"

namespace primelist::sieve {
namespace {

std::array<std::uint8_t, pattern_table_bytes> build_pattern_table() noexcept {
  std::array<std::uint8_t, pattern_table_bytes> table{};
  for (std::size_t j = 0; j < pattern_count; ++j) {
    const std::uint32_t stored = pattern_layouts[j].period + pattern_stretch;
    std::uint8_t* const pattern = table.data() + pattern_layouts[j].start;
    std::fill_n(pattern, stored, std::uint8_t{0xFF});
    for (const std::uint32_t p : pattern_primes[j]) {
      // The odd multiples of p that the wheel keeps, over the stored bytes' 30 * stored numbers.
      for (std::uint32_t n = p; p != 0 && n < 30 * stored; n += 2 * p) {
        pattern[n / 30] &= static_cast<std::uint8_t>(~residue_bit(n % 30));
      }
    }
  }
  return table;
}

}  // namespace

alignas(64) const std::array<std::uint8_t, pattern_table_bytes> pattern_table =
    build_pattern_table();

}  // namespace primelist::sieve
