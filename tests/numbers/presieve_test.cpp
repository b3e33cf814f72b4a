#include "numbers/presieve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cpu/cpu_level.hpp"
#include "numbers/presieve_patterns.hpp"

namespace primelist::sieve {
namespace {

// The wheel's layout, as the sieve stores it: bit 7 - k of byte b stands for 30 * b + residue[k].
constexpr std::array<std::uint32_t, 8> residues = {1, 7, 11, 13, 17, 19, 23, 29};

// The primes from 7 to 163, by trial division.
std::vector<std::uint32_t> presieved_primes() {
  std::vector<std::uint32_t> primes;
  for (std::uint32_t p = 7; p <= 163; ++p) {
    bool prime = true;
    for (std::uint32_t d = 2; d < p; ++d) {
      prime = prime && p % d != 0;
    }
    if (prime) {
      primes.push_back(p);
    }
  }
  return primes;
}

// The definition: a number's bit is set when no prime from 7 to 163 divides it. As presieve()
// leaves it (`as_presieved`), the primes from 7 to 163 themselves stay set, and 1 is cleared.
bool kept(std::uint32_t n, bool as_presieved) {
  static const std::vector<std::uint32_t> primes = presieved_primes();
  const auto divides = [&](std::uint32_t p) { return n % p == 0 && !(as_presieved && n == p); };
  return !(as_presieved && n == 1) && std::ranges::none_of(primes, divides);
}

// The wheel's bytes [first, first + length) by the definition (numbers below 2^32).
std::vector<std::uint8_t> expected_bytes(std::uint32_t first, std::uint32_t length,
                                         bool as_presieved) {
  std::vector<std::uint8_t> bytes(length);
  for (std::uint32_t b = 0; b < length; ++b) {
    for (std::size_t k = 0; k < residues.size(); ++k) {
      if (kept(30 * (first + b) + residues[k], as_presieved)) {
        bytes[b] = static_cast<std::uint8_t>(bytes[b] | 0x80U >> k);
      }
    }
  }
  return bytes;
}

// The builds of the presieve that this processor runs, each with its level's name.
std::vector<cpu_build<presiever>> runnable_builds() {
  std::vector<cpu_build<presiever>> runnable;
  for (const cpu_build<presiever>& build : presieve_builds()) {
    if (build.level <= running_cpu_level()) {
      runnable.push_back(build);
    }
  }
  return runnable;
}

// A segment's bytes with guards on both sides, to see that a build writes its bytes and no
// others; `misalignment`: where the segment starts past a 64-byte boundary.
class guarded_segment {
 public:
  static constexpr std::size_t guard = 128;
  static constexpr std::uint8_t guard_byte = 0xA5;

  guarded_segment(std::uint32_t length, std::size_t misalignment)
      : storage_(length + 2 * guard + 64, guard_byte) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data()) + guard;
    start_ = guard + (64 - address % 64) % 64 + misalignment % 64;
    length_ = length;
  }

  std::uint8_t* data() { return storage_.data() + start_; }
  [[nodiscard]] bool equals(const std::vector<std::uint8_t>& expected) const {
    return expected.size() == length_ &&
           (length_ == 0 || std::memcmp(storage_.data() + start_, expected.data(), length_) == 0);
  }
  [[nodiscard]] bool guards_intact() const {
    for (std::size_t i = 0; i < storage_.size(); ++i) {
      if ((i < start_ || i >= start_ + length_) && storage_[i] != guard_byte) {
        return false;
      }
    }
    return true;
  }

 private:
  std::vector<std::uint8_t> storage_;
  std::size_t start_ = 0;
  std::size_t length_ = 0;
};

// Runs `build` on [first, first + length) and compares it with `expected`.
::testing::AssertionResult build_matches(const cpu_build<presiever>& build, std::uint32_t first,
                                         std::uint32_t length, std::size_t misalignment,
                                         const std::vector<std::uint8_t>& expected) {
  guarded_segment segment(length, misalignment);
  build.function(first, length, segment.data());
  if (!segment.equals(expected) || !segment.guards_intact()) {
    return ::testing::AssertionFailure()
           << cpu_level_name(build.level) << " build, bytes [" << first << ", " << first + length
           << ") at " << misalignment << " past a 64-byte boundary: "
           << (segment.guards_intact() ? "wrong bytes" : "wrote outside them");
  }
  return ::testing::AssertionSuccess();
}

TEST(PresieveBuilds, MatchTheDefinitionFromEveryByteOfTheLongestPeriod) {
  // Every byte of the longest period is a start in every pattern's period, its last bytes and
  // byte 0 among them; each range is taken short (1 to 3 bytes, and words and a part of one),
  // and over more than a stretch and a partial vector, its segment at a spread of alignments.
  const std::uint32_t longest = 7 * 11 * 13 * 17;
  const std::uint32_t lengths[] = {1, 2, 3, 61, pattern_stretch + 130};
  const std::vector<std::uint8_t> expected =
      expected_bytes(0, longest + pattern_stretch + 130, false);
  for (const cpu_build<presiever>& build : runnable_builds()) {
    for (std::uint32_t first = 0; first < longest; ++first) {
      for (const std::uint32_t length : lengths) {
        const std::vector<std::uint8_t> part(expected.begin() + first,
                                             expected.begin() + first + length);
        ASSERT_TRUE(build_matches(build, first, length, first * 13 % 64, part));
      }
    }
  }
}

TEST(PresieveBuilds, MatchTheDefinitionAtPeriodEndsTheTopAndOverWholeSegments) {
  struct range {
    std::uint32_t first, length;
    std::size_t misalignment;
  };
  constexpr std::uint32_t segment_bytes = 256 * 1024;
  // The end of the largest query's bytes: 2^31 / 30, widened to whole 64-bit words.
  constexpr std::uint32_t top = 71582792;
  std::vector<range> ranges = {
      {0, segment_bytes, 0},
      {top - segment_bytes, segment_bytes, 0},
      {top - segment_bytes, segment_bytes, 8},
      {top - 3, 3, 0},
      {top - 1, 1, 63},
      {top - 1000, 1000, 1},
      {123456789 % top, 4097, 0},
  };
  // Stretches from each pattern's last bytes, near byte 0 and near the top, aligned (so that a
  // stretch starts there) and not.
  for (const pattern_layout& layout : pattern_layouts) {
    const std::uint32_t near_top = (top - 4 * pattern_stretch) / layout.period * layout.period - 1;
    for (const std::uint32_t first : {layout.period - 1, layout.period - 2, near_top}) {
      ranges.push_back({first, 3 * pattern_stretch + 1, 0});
      ranges.push_back({first, pattern_stretch + 5, 32});
    }
  }
  const std::vector<cpu_build<presiever>> builds = runnable_builds();
  for (const range& r : ranges) {
    const std::vector<std::uint8_t> expected = expected_bytes(r.first, r.length, false);
    for (const cpu_build<presiever>& build : builds) {
      EXPECT_TRUE(build_matches(build, r.first, r.length, r.misalignment, expected));
    }
  }
}

TEST(Presieve, KeepsThePresievedPrimesAndClearsOneAtByteZero) {
  for (const std::uint32_t length : {1U, 2U, 3U, 5U, 6U, 8U, 64U, 200U}) {
    guarded_segment segment(length, 0);
    presieve(0, length, segment.data());
    EXPECT_TRUE(segment.equals(expected_bytes(0, length, true))) << length << " bytes";
    EXPECT_TRUE(segment.guards_intact()) << length << " bytes";
  }
  // Away from byte 0, the patterns alone.
  guarded_segment segment(64, 0);
  presieve(8, 64, segment.data());
  EXPECT_TRUE(segment.equals(expected_bytes(8, 64, false)));
}

}  // namespace
}  // namespace primelist::sieve
