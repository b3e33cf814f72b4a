// The presieve's patterns, built when they are first needed (in a fraction of a millisecond)
// rather than at compile time, where they took seconds: each pattern's multiples crossed off over
// all its stored bytes, its period and the stretch after it alike.
#include "numbers/presieve_patterns.hpp"

#include <algorithm>

#include "numbers/wheel.hpp"

namespace primelist::sieve {
namespace {

// For each residue modulo 30, the byte that clears its bit (all set for a residue the wheel
// leaves out).
constexpr std::array<std::uint8_t, 30> clearing = [] {
  std::array<std::uint8_t, 30> masks{};
  for (std::uint32_t r = 0; r < 30; ++r) {
    masks[r] = static_cast<std::uint8_t>(~residue_bit(r));
  }
  return masks;
}();

// The steps between the cofactors coprime to 30, from 1: 1, 7, 11, 13, 17, 19, 23, 29, 31, ...
constexpr std::array<std::uint32_t, 8> cofactor_steps = {6, 4, 2, 4, 2, 4, 6, 2};

}  // namespace

pattern_bytes build_pattern_table() noexcept {
  pattern_bytes table;
  for (std::size_t j = 0; j < pattern_count; ++j) {
    const std::uint32_t stored = pattern_layouts[j].period + pattern_stretch;
    std::uint8_t* const pattern = table.data() + pattern_layouts[j].start;
    std::fill_n(pattern, stored, std::uint8_t{0xFF});
    for (const std::uint32_t p : pattern_primes[j]) {
      // The multiples of p that the wheel keeps, p * q with q coprime to 30, over the stored
      // bytes' 30 * stored numbers: the others lie on no bit.
      std::size_t k = 0;
      for (std::uint32_t n = p; p != 0 && n < 30 * stored;
           n += p * cofactor_steps[k], k = (k + 1) % 8) {
        pattern[n / 30] &= clearing[n % 30];
      }
    }
  }
  return table;
}

const pattern_bytes& pattern_table() noexcept {
  alignas(64) static const pattern_bytes table = build_pattern_table();
  return table;
}

}  // namespace primelist::sieve
