// Presieve: the multiples of the smallest primes repeat with a period of their product (in
// bytes, since 30 * p numbers are p bytes), so a segment starts as copies of precomputed
// patterns ANDed together, instead of crossing those primes off one by one. The primes 7 to 163
// are presieved: the pattern of 7, 11, 13 and 17 is copied, then 16 patterns, each of a small
// prime paired with a large one so that their periods stay alike (a few thousand bytes) and
// seldom wrap around together, are ANDed over it four a pass: a segment is read and written once
// for four patterns. The ANDs are built for each level whose vectors are wider (each build in a
// file of its own, presieve_passes.hpp holding what they share), and one chosen when the program
// starts (docs/performance.md has what each step bought).
#include "numbers/presieve.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>

#include "cpu/cpu_builds.hpp"
#include "numbers/presieve_passes.hpp"
#include "numbers/wheel.hpp"

namespace primelist::sieve {
namespace {

constexpr std::uint32_t largest_presieved = [] {
  std::uint32_t largest = 0;
  for (const auto& group : presieve_groups) {
    for (const std::uint32_t p : group) {
      largest = std::max(largest, p);
    }
  }
  return largest;
}();
static_assert(largest_presieved + 4 == first_sieving_prime, "167 is the next prime after 163");

// The patterns, built when the program starts, in a small part of its time, rather than at
// compile time, where the compiler is slow to evaluate them.
pattern_table build_patterns() noexcept {
  pattern_table built{};
  std::size_t at = 0;
  for (std::size_t g = 0; g < presieve_groups.size(); ++g) {
    const std::size_t length = pattern_period(presieve_groups[g]);
    std::uint8_t* const pattern = built.bytes.data() + at;
    std::fill_n(pattern, length, std::uint8_t{0xFF});
    for (const std::size_t p : presieve_groups[g]) {
      // The odd multiples of p that the wheel keeps, over the period's 30 * length numbers.
      for (std::size_t n = p; p != 0 && n < 30 * length; n += 2 * p) {
        pattern[n / 30] &=
            static_cast<std::uint8_t>(~residue_bit(static_cast<std::uint32_t>(n % 30)));
      }
    }
    built.patterns[g] = std::span<const std::uint8_t>(built.bytes).subspan(at, length);
    at += length;
  }
  return built;
}

// The bits of the presieved primes themselves in the wheel's first bytes, which the patterns
// clear, less that of 1, which is not prime.
constexpr std::array<std::uint8_t, largest_presieved / 30 + 1> first_bytes_fix = [] {
  std::array<std::uint8_t, largest_presieved / 30 + 1> bits{};
  for (const auto& group : presieve_groups) {
    for (const std::uint32_t p : group) {
      if (p != 0) {
        bits[p / 30] = static_cast<std::uint8_t>(bits[p / 30] | residue_bit(p % 30));
      }
    }
  }
  return bits;
}();

}  // namespace

const pattern_table presieve_patterns = build_patterns();

void presieve_baseline(std::uint32_t first, std::uint32_t length, std::uint8_t* segment) {
  presieve_in_passes(first, length, segment);
}

namespace {

constexpr cpu_build<presiever> builds[] = {
    {cpu_level::baseline, presieve_baseline},       // 16 bytes at a time
    PRIMELIST_BUILD(x86_64_v3, presieve_x86_64_v3)  // 32 bytes at a time
};

// Chosen once, when the program starts, for the processor it runs on.
const presiever chosen_presieve = build_for(builds, chosen_cpu_level());

}  // namespace

std::span<const cpu_build<presiever>> presieve_builds() { return builds; }

void presieve(std::uint32_t first, std::uint32_t length, std::uint8_t* segment) {
  chosen_presieve(first, length, segment);
  if (first == 0) {
    // The patterns cleared the presieved primes themselves, and 1 is not prime.
    for (std::size_t b = 0; b < first_bytes_fix.size(); ++b) {
      segment[b] |= first_bytes_fix[b];
    }
    segment[0] &= static_cast<std::uint8_t>(~residue_bit(1));
  }
}

}  // namespace primelist::sieve
