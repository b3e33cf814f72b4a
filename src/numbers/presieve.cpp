// Presieve: a segment starts as the patterns of presieve_patterns.hpp ANDed together, instead
// of the primes from 7 to 163 crossed off one by one. This file holds the choice among the
// levels' builds (presieve/, a file each) and the presieved primes' own bits in the wheel's first
// bytes.
#include "numbers/presieve.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>

#include "cpu/cpu_builds.hpp"
#include "numbers/presieve/builds.hpp"
#include "numbers/presieve_patterns.hpp"
#include "numbers/wheel.hpp"

namespace primelist::sieve {
namespace {

constexpr std::uint32_t largest_presieved = [] {
  std::uint32_t largest = 0;
  for (const auto& group : pattern_primes) {
    for (const std::uint32_t p : group) {
      largest = std::max(largest, p);
    }
  }
  return largest;
}();
static_assert(largest_presieved + 4 == first_sieving_prime, "167 is the next prime after 163");

// The bits of the presieved primes themselves in the wheel's first bytes, which the patterns
// clear, less that of 1, which is not prime.
constexpr std::array<std::uint8_t, largest_presieved / 30 + 1> first_bytes_fix = [] {
  std::array<std::uint8_t, largest_presieved / 30 + 1> bits{};
  for (const auto& group : pattern_primes) {
    for (const std::uint32_t p : group) {
      if (p != 0) {
        bits[p / 30] = static_cast<std::uint8_t>(bits[p / 30] | residue_bit(p % 30));
      }
    }
  }
  return bits;
}();

constexpr cpu_build<presiever> builds[] = {
    {cpu_level::baseline, presieve_baseline},       // 16 bytes at a time, one pass
    PRIMELIST_BUILD(x86_64_v3, presieve_x86_64_v3)  // 32 bytes at a time, five passes
    PRIMELIST_BUILD(x86_64_v4, presieve_x86_64_v4)  // 64 bytes at a time, one pass
};

// Chosen once, when the program starts, for the processor it runs on.
const presiever chosen_presieve = build_for(builds, chosen_cpu_level());

}  // namespace

std::span<const cpu_build<presiever>> presieve_builds() { return builds; }

void presieve(std::uint32_t first, std::uint32_t length, std::uint8_t* segment) {
  chosen_presieve(first, length, segment);
  if (first == 0 && length > 0) {
    // The patterns cleared the presieved primes themselves, and 1 is not prime.
    for (std::size_t b = 0; b < first_bytes_fix.size() && b < length; ++b) {
      segment[b] |= first_bytes_fix[b];
    }
    segment[0] &= static_cast<std::uint8_t>(~residue_bit(1));
  }
}

}  // namespace primelist::sieve
