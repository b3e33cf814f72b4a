// Presieve: the multiples of the smallest primes repeat with a period of their product (in
// bytes, since 30 * p numbers are p bytes), so a segment starts as copies of precomputed
// patterns ANDed together, instead of crossing those primes off one by one. Presieving 7 to 47
// took the sieve from 0.68 s to 0.43 s on the largest query, with the unrolled crossing;
// 53 to 109 as well, 4% more; up to 163, nothing more.
#include "numbers/presieve.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>

#include "numbers/wheel.hpp"

namespace primelist::sieve {
namespace {

// The presieved primes, in groups whose product (a pattern's period, in bytes) stays small.
constexpr std::array<std::array<std::uint32_t, 4>, 12> groups = {{
    {7, 11, 13, 17},  // 17017 bytes: the first pattern is copied, the others ANDed over it
    {19, 23},
    {29, 31},
    {37, 41},
    {43, 47},
    {53, 59},
    {61, 67},
    {71, 73},
    {79, 83},
    {89, 97},
    {101, 103},
    {107, 109},
}};

constexpr std::size_t period(const std::array<std::uint32_t, 4>& group) {
  std::size_t product = 1;
  for (const std::uint32_t p : group) {
    product *= p == 0 ? 1 : p;
  }
  return product;
}

constexpr std::size_t total_bytes = [] {
  std::size_t total = 0;
  for (const auto& group : groups) {
    total += period(group);
  }
  return total;
}();

static_assert(groups.back()[1] + 4 == first_sieving_prime, "113 is the next prime after 109");

// The patterns, one after the other: byte b of a group's pattern has the bits of the numbers
// 30 * b + wheel[k] that none of its primes divides. Built when the program starts (under a
// millisecond), rather than at compile time, where they took seconds.
struct pattern_table {
  std::array<std::uint8_t, total_bytes> bytes;
  std::array<std::span<const std::uint8_t>, groups.size()> patterns;
};

pattern_table build_patterns() noexcept {
  pattern_table table{};
  std::size_t at = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::size_t length = period(groups[g]);
    for (std::size_t b = 0; b < length; ++b) {
      unsigned bits = 0;
      for (unsigned k = 0; k < 8; ++k) {
        const std::size_t n = 30 * b + wheel[k];
        if (std::none_of(groups[g].begin(), groups[g].end(),
                         [n](std::uint32_t p) { return p != 0 && n % p == 0; })) {
          bits |= 1U << k;
        }
      }
      table.bytes[at + b] = static_cast<std::uint8_t>(bits);
    }
    table.patterns[g] = std::span<const std::uint8_t>(table.bytes).subspan(at, length);
    at += length;
  }
  return table;
}

const pattern_table table = build_patterns();

// Applies `pattern`, which repeats from byte 0 of the wheel, to the bytes from `first` on:
// copies it, or ANDs it into what is there.
template <bool copy>
void lay_pattern(std::span<const std::uint8_t> pattern, std::uint32_t first, std::uint8_t* segment,
                 std::uint32_t length) {
  std::size_t offset = first % pattern.size();
  for (std::uint32_t done = 0; done < length;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(pattern.size() - offset,
                                                                    length - done));
    std::uint8_t* const out = segment + done;
    const std::uint8_t* const in = pattern.data() + offset;
    if constexpr (copy) {
      std::memcpy(out, in, n);
    } else {
      for (std::uint32_t i = 0; i < n; ++i) {
        out[i] &= in[i];
      }
    }
    done += n;
    offset = 0;
  }
}

}  // namespace

void presieve(std::uint32_t first, std::uint32_t length, std::uint8_t* segment) {
  lay_pattern<true>(table.patterns[0], first, segment, length);
  for (std::size_t g = 1; g < groups.size(); ++g) {
    lay_pattern<false>(table.patterns[g], first, segment, length);
  }
  if (first == 0) {
    // The patterns cleared the presieved primes themselves, and 1 is not prime.
    for (const auto& group : groups) {
      for (const std::uint32_t p : group) {
        if (p != 0) {
          segment[p / 30] |= static_cast<std::uint8_t>(1U << wheel_bit(p % 30));
        }
      }
    }
    segment[0] &= static_cast<std::uint8_t>(~1U);
  }
}

}  // namespace primelist::sieve
