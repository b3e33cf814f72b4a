// Presieve: the multiples of the smallest primes repeat with a period of their product (in
// bytes, since 30 * p numbers are p bytes), so a segment starts as copies of precomputed
// patterns ANDed together, instead of crossing those primes off one by one. Presieving 7 to 47
// took the sieve from 0.68 s to 0.43 s on the largest query, with the unrolled crossing;
// 53 to 109 as well, 4% more. Up to 163 in patterns of one prime each, nothing more; in pairs
// of a small prime and a large one, whose periods stay alike (3,000 to 7,000 bytes) and make
// four passes of four: about 20 million crossings fewer on the largest query, the sieve about
// 7 ms faster for 3 ms more of presieve.
#include "numbers/presieve.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>

#include "cpu/cpu_builds.hpp"
#include "numbers/wheel.hpp"

namespace primelist::sieve {
namespace {

// The presieved primes, in groups whose product (a pattern's period, in bytes) stays small.
constexpr std::array<std::array<std::uint32_t, 4>, 17> groups = {{
    {7, 11, 13, 17},  // 17017 bytes: the first pattern is copied, the others ANDed over it
    {19, 163},
    {23, 157},
    {29, 151},
    {31, 149},
    {37, 139},
    {41, 137},
    {43, 131},
    {47, 127},
    {53, 113},
    {59, 109},
    {61, 107},
    {67, 103},
    {71, 101},
    {73, 97},
    {79, 89},
    {83},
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

constexpr std::uint32_t largest_presieved = [] {
  std::uint32_t largest = 0;
  for (const auto& group : groups) {
    for (const std::uint32_t p : group) {
      largest = std::max(largest, p);
    }
  }
  return largest;
}();
static_assert(largest_presieved + 4 == first_sieving_prime, "167 is the next prime after 163");

// The patterns, one after the other: byte b of a group's pattern has the bits of the numbers
// 30 * b + wheel[k] that none of its primes divides. Built when the program starts (under a
// millisecond), rather than at compile time, where they took seconds.
struct pattern_table {
  std::array<std::uint8_t, total_bytes> bytes;
  std::array<std::span<const std::uint8_t>, groups.size()> patterns;
};

pattern_table build_patterns() noexcept {
  pattern_table built{};
  std::size_t at = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::size_t length = period(groups[g]);
    std::uint8_t* const pattern = built.bytes.data() + at;
    std::fill_n(pattern, length, std::uint8_t{0xFF});
    for (const std::size_t p : groups[g]) {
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

const pattern_table table = build_patterns();

// The bits of the presieved primes themselves in the wheel's first bytes, which the patterns
// clear, less that of 1, which is not prime.
constexpr std::array<std::uint8_t, largest_presieved / 30 + 1> first_bytes_fix = [] {
  std::array<std::uint8_t, largest_presieved / 30 + 1> bits{};
  for (const auto& group : groups) {
    for (const std::uint32_t p : group) {
      if (p != 0) {
        bits[p / 30] = static_cast<std::uint8_t>(bits[p / 30] | residue_bit(p % 30));
      }
    }
  }
  return bits;
}();

// Copies `pattern`, which repeats from byte 0 of the wheel, to the bytes from `first` on.
void copy_pattern(std::span<const std::uint8_t> pattern, std::uint32_t first, std::uint8_t* segment,
                  std::uint32_t length) {
  std::size_t offset = first % pattern.size();
  for (std::uint32_t done = 0; done < length;) {
    const std::size_t n = std::min<std::size_t>(pattern.size() - offset, length - done);
    std::memcpy(segment + done, pattern.data() + offset, n);
    done += static_cast<std::uint32_t>(n);
    offset = 0;
  }
}

// ANDs the K patterns from groups[from] on into the bytes from `first` on, in one pass over
// them (the segment is read and written once for K patterns, not K times): in stretches where
// none of the patterns wraps around.
template <std::size_t K>
[[gnu::always_inline]] inline void and_patterns(std::size_t from, std::uint32_t first,
                                                std::uint8_t* segment, std::uint32_t length) {
  std::array<const std::uint8_t*, K> in{};
  std::array<std::size_t, K> left{};  // bytes to each pattern's end
  for (std::size_t j = 0; j < K; ++j) {
    const auto pattern = table.patterns[from + j];
    const std::size_t offset = first % pattern.size();
    in[j] = pattern.data() + offset;
    left[j] = pattern.size() - offset;
  }
  for (std::uint32_t done = 0; done < length;) {
    std::size_t n = length - done;
    for (std::size_t j = 0; j < K; ++j) {
      n = std::min(n, left[j]);
    }
    // Distinct memory: told so, the compiler ANDs 16 or 32 bytes at a time without checking.
    std::uint8_t* __restrict const out = segment + done;
    const auto and_at = [&in](std::size_t i) {
      std::uint8_t bits = 0xFF;
      for (std::size_t j = 0; j < K; ++j) {
        bits &= in[j][i];
      }
      return bits;
    };
    for (std::size_t i = 0; i < n; ++i) {
      out[i] &= and_at(i);
    }
    done += static_cast<std::uint32_t>(n);
    for (std::size_t j = 0; j < K; ++j) {
      in[j] += n;
      left[j] -= n;
      if (left[j] == 0) {
        in[j] = table.patterns[from + j].data();
        left[j] = table.patterns[from + j].size();
      }
    }
  }
}

// The presieve, built for each level of processor the program may choose when it starts, with
// the compiler's own choice of instructions: the ANDs of the patterns, 16 bytes at a time in
// SSE2, 32 in AVX2.
[[gnu::always_inline]] inline void presieve_inline(std::uint32_t first, std::uint32_t length,
                                                   std::uint8_t* segment) {
  copy_pattern(table.patterns[0], first, segment, length);
  static_assert(groups.size() == 17, "the passes below take the 16 patterns after the first");
  and_patterns<4>(1, first, segment, length);
  and_patterns<4>(5, first, segment, length);
  and_patterns<4>(9, first, segment, length);
  and_patterns<4>(13, first, segment, length);
}

void presieve_baseline(std::uint32_t first, std::uint32_t length, std::uint8_t* segment) {
  presieve_inline(first, length, segment);
}

#if PRIMELIST_BUILDS_X86_64_V3
[[PRIMELIST_TARGET_X86_64_V3]] void presieve_x86_64_v3(std::uint32_t first, std::uint32_t length,
                                                       std::uint8_t* segment) {
  presieve_inline(first, length, segment);
}
#endif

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
  if (first == 0 && length > 0) {
    // The patterns cleared the presieved primes themselves, and 1 is not prime.
    for (std::size_t b = 0; b < first_bytes_fix.size() && b < length; ++b) {
      segment[b] |= first_bytes_fix[b];
    }
    segment[0] &= static_cast<std::uint8_t>(~residue_bit(1));
  }
}

}  // namespace primelist::sieve
