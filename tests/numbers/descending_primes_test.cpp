// The descending sieve, held to primes found independently (the primality test, a Miller-Rabin
// oracle, a plain sieve) over small ranges, the edges of words, segments, powers of ten and
// sieving primes' squares, and the whole range of its arguments.
#include "numbers/descending_primes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "numbers/primality.hpp"
#include "numbers/wheel.hpp"
#include "support/oracle.hpp"
#include "support/sieved_primes.hpp"

namespace primelist {
namespace {

constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();

// One sieve for all the tests: it is too large for the stack, and every start() begins afresh.
descending_primes& sieve() {
  static const auto primes = std::make_unique<descending_primes>();
  return *primes;
}

// Calls visit(primes) for each segment's primes of [low, high], then for 5, 3 and 2 where the
// range holds them; returns how many segments there were.
template <typename Visit>
int for_each_segment(std::int32_t low, std::int32_t high, Visit visit) {
  const int segments = testing::for_each_segment(sieve(), low, high, visit);
  EXPECT_TRUE(sieve().next_segment().words.empty()) << "the end stays the end";
  return segments;
}

std::vector<std::uint32_t> listed(std::uint32_t low, std::uint32_t high) {
  return testing::sieved_primes(sieve(), static_cast<std::int32_t>(low),
                                static_cast<std::int32_t>(high));
}

// The primes of [low, high], largest first, by testing each number.
std::vector<std::uint32_t> walked(std::uint32_t low, std::uint32_t high) {
  std::vector<std::uint32_t> primes;
  for (std::int64_t n = high; n >= static_cast<std::int64_t>(low); --n) {
    if (is_prime(static_cast<std::int32_t>(n)) == 1) {
      primes.push_back(static_cast<std::uint32_t>(n));
    }
  }
  return primes;
}

TEST(DescendingPrimes, MatchesTheWalkForEverySmallRange) {
  for (std::uint32_t high = 0; high <= 3000; ++high) {
    for (const std::uint32_t low :
         {0U, 1U, 2U, 3U, 5U, 7U, 10U, 47U, 53U, 100U, 1000U, high, high + 1}) {
      ASSERT_EQ(listed(low, high), walked(low, high)) << "[" << low << ", " << high << "]";
    }
  }
}

TEST(DescendingPrimes, MatchesTheOraclesNearPowersOfTenTheTopAndAcrossSegments) {
  struct range {
    std::uint32_t low, high;
  };
  const range ranges[] = {
      {9000, 10100},
      {99000, 100100},
      {999000, 1001000},
      {9999000, 10001000},
      {99990000, 100010000},
      {999990000, 1000010000},
      {2147400000, 2147483647},
      {2147483640, 2147483647},
      {2147483647, 2147483647},
      // Long enough to span several segments, with ends at odd offsets from the wheel's bytes
      // and words, so that the segment edges fall at different places.
      {0, 20000000},
      {1000000001, 1000000001 + 17000003},
      {2147483647 - 25000017, 2147483647},
      {123456789, 123456789 + 12345678},
  };
  // Short ranges are walked with is_prime; long ones, plainly sieved.
  constexpr std::uint32_t longest_walk = 200000;
  for (const auto& r : ranges) {
    const auto expected = r.high - r.low <= longest_walk
                              ? walked(r.low, r.high)
                              : testing::plainly_sieved_primes(r.low, r.high);
    EXPECT_EQ(listed(r.low, r.high), expected) << "[" << r.low << ", " << r.high << "]";
  }
}

// The primes below 46341 (every sieving prime any range can need), by the oracle.
std::vector<std::uint32_t> primes_below_46341() {
  auto primes = testing::oracle_primes(2, 46340);
  std::reverse(primes.begin(), primes.end());
  return primes;
}

TEST(DescendingPrimes, MatchesAnIndependentOracleWhereTheRangeEndsAtASievingPrimesSquare) {
  // A range that reaches p * p needs p among its sieving primes: one left out lists p * p as a
  // prime. Ranges end just below p * p, at it and just above it, and start there, for every prime
  // up to 400 (from those a presieve takes to well past any it might take), then a spread of the
  // larger ones up to 46337, the largest below 46341 = isqrt(2^31 - 1) + 1.
  const auto primes = primes_below_46341();
  std::vector<std::uint32_t> chosen;
  for (std::size_t i = 0; i < primes.size(); ++i) {
    if (primes[i] >= 7 && (primes[i] <= 400 || i % 61 == 0 || i + 4 >= primes.size())) {
      chosen.push_back(primes[i]);
    }
  }
  ASSERT_EQ(chosen.back(), 46337U);
  constexpr std::uint32_t reach = 300;
  for (const std::uint32_t p : chosen) {
    const std::uint32_t square = p * p;
    for (const std::uint32_t high : {square - 2, square - 1, square, square + 1, square + 2}) {
      const std::uint32_t low = high > reach ? high - reach : 0;
      ASSERT_EQ(listed(low, high), testing::oracle_primes(low, high))
          << "p = " << p << ": [" << low << ", " << high << "]";
    }
    for (const std::uint32_t low : {square - 1, square, square + 1}) {
      ASSERT_EQ(listed(low, low + reach), testing::oracle_primes(low, low + reach))
          << "p = " << p << ": [" << low << ", " << low + reach << "]";
    }
  }
}

TEST(DescendingPrimes, MatchesAnIndependentOracleAtPowersOfTenAndWordEdges) {
  // Each end at every offset from a power of ten and from the first number of a word of the
  // sieve, from the small numbers to the largest.
  std::vector<std::uint32_t> edges;
  for (std::uint32_t power = 10; power <= 1000000000; power *= 10) {
    edges.push_back(power);
  }
  for (const std::uint32_t near : {12000U, 1000000U, 987654321U, 2147483400U}) {
    edges.push_back(near / numbers_per_word * numbers_per_word);
  }
  constexpr std::int64_t beside = 3;
  constexpr std::uint32_t reach = 500;
  constexpr std::uint32_t largest = 2147483647;
  for (const std::uint32_t edge : edges) {
    for (std::int64_t d = -beside; d <= beside; ++d) {
      const auto at = static_cast<std::uint32_t>(edge + d);
      const std::uint32_t below = at - std::min(at, reach);
      const std::uint32_t above = std::min(at + reach, largest);
      ASSERT_EQ(listed(below, at), testing::oracle_primes(below, at)) << "ending at " << at;
      ASSERT_EQ(listed(at, above), testing::oracle_primes(at, above)) << "starting at " << at;
    }
  }
  EXPECT_EQ(listed(largest - reach, largest), testing::oracle_primes(largest - reach, largest));
}

// The primes of [low, high], largest first, and how many segments held them.
std::vector<std::uint32_t> read_by_segments(std::uint32_t low, std::uint32_t high, int& segments) {
  std::vector<std::uint32_t> all;
  segments = for_each_segment(static_cast<std::int32_t>(low), static_cast<std::int32_t>(high),
                              [&](const std::vector<std::uint32_t>& primes) {
                                all.insert(all.end(), primes.begin(), primes.end());
                              });
  return all;
}

TEST(DescendingPrimes, MatchesAnIndependentOracleAcrossSegmentEdges) {
  // Ranges of several segments, held number by number to a plain sieve. A sieving prime's walk down
  // its multiples goes on from one segment into the next; the ranges end at different offsets from
  // the wheel's bytes and words, so that the walks stand at different places where a segment ends.
  struct range {
    std::uint32_t low, high;
  };
  const range ranges[] = {
      {0, 3 * 7864320 + 4567},
      {999999937 - 9000000, 1000000007 + 9000000},
      {2147483647 - 16000003, 2147483647},
      {2147117569 - 16000000, 2147117569},  // to 46337 squared
  };
  for (const auto& r : ranges) {
    int segments = 0;
    const auto primes = read_by_segments(r.low, r.high, segments);
    EXPECT_GE(segments, 3) << "[" << r.low << ", " << r.high << "] should span segments";
    EXPECT_EQ(primes, testing::plainly_sieved_primes(r.low, r.high))
        << "[" << r.low << ", " << r.high << "]";
  }
}

TEST(DescendingPrimes, MatchesAnIndependentOracleWhereTheLastSegmentIsShort) {
  // A walk crosses off the lower multiples of a turn that straddles a segment's start in the
  // next segment down. Ranges of one whole segment and a last one of a few bytes up to more
  // than the largest sieving primes' turns reach below a segment (about 43,000 bytes), so
  // that those multiples fall in a short segment, or partly below it.
  constexpr std::uint32_t segment = descending_primes::segment_bytes;
  for (const std::uint32_t high : {2147483647U, 1000000000U}) {
    const std::uint32_t end_byte = (high / 30 + 8) / 8 * 8;  // the window's end, in whole words
    for (const std::uint32_t last : {8U, 800U, 20000U, 43000U, 43512U, 50000U}) {
      const std::uint32_t low = 30 * (end_byte - segment - last);
      int segments = 0;
      EXPECT_EQ(read_by_segments(low, high, segments), testing::plainly_sieved_primes(low, high))
          << "[" << low << ", " << high << "]";
      EXPECT_EQ(segments, 2) << "[" << low << ", " << high << "]";
    }
  }
}

TEST(DescendingPrimes, ARangeAfterAnotherTakesNothingFromIt) {
  // What a range's last segment left below itself must not reach the next range: the first
  // range ends with a whole segment, whose walks reach below it.
  constexpr std::uint32_t segment = descending_primes::segment_bytes;
  const std::uint32_t end_byte = (2147483000U / 30 + 8) / 8 * 8;
  int segments = 0;
  read_by_segments(30 * (end_byte - 2 * segment), 2147483000U, segments);
  ASSERT_EQ(segments, 2);
  const std::uint32_t low = 2147483647U - 3 * 30 * segment;
  EXPECT_EQ(read_by_segments(low, 2147483647U, segments),
            testing::plainly_sieved_primes(low, 2147483647U));
}

TEST(DescendingPrimes, CrossesOffEveryCofactorClassOfEveryPrimeClass) {
  // A walk skips the cofactors divisible by 7, in a pattern that repeats every 210. Each number
  // p * q below, with q a prime above p, has no other prime factor up to its square root: p
  // alone crosses it off, at cofactor q. For a prime p of each class mod 30, among the smallest
  // sieving primes and among larger ones, and q of each of the 48 classes mod 210 coprime to
  // 210, the number is crossed off wherever its walk enters the seven-turn round.
  std::vector<std::uint32_t> primes;
  for (const std::uint32_t from : {167U, 20000U}) {
    for (const std::uint32_t residue : sieve::wheel) {
      std::uint32_t p = from;
      while (p % 30 != residue || !testing::is_prime_by_miller_rabin(p)) {
        ++p;
      }
      primes.push_back(p);
    }
  }
  for (const std::uint32_t p : primes) {
    for (std::uint32_t r = 1; r < 210; r += 2) {
      if (r % 3 == 0 || r % 5 == 0 || r % 7 == 0) {
        continue;
      }
      std::uint32_t q = p + 1;
      while (q % 210 != r || !testing::is_prime_by_miller_rabin(q)) {
        ++q;
      }
      const std::uint32_t n = p * q;
      ASSERT_EQ(listed(n - 60, n + 60), testing::oracle_primes(n - 60, n + 60))
          << p << " * " << q << " = " << n;
    }
  }
}

TEST(DescendingPrimes, CountsEveryDigitLengthsPrimes) {
  struct count_case {
    std::uint32_t low, high;
    std::uint64_t count;
    std::uint32_t largest, smallest;
  };
  const count_case cases[] = {
      {1, 9, 4, 7, 2},
      {10, 99, 21, 97, 11},
      {100, 999, 143, 997, 101},
      {1000, 9999, 1061, 9973, 1009},
      {10000, 99999, 8363, 99991, 10007},
      {100000, 999999, 68906, 999983, 100003},
      {1000000, 9999999, 586081, 9999991, 1000003},
      {10000000, 99999999, 5096876, 99999989, 10000019},
      {100000000, 999999999, 45086079, 999999937, 100000007},
      {1000000000, 2147483646, 54250030, 2147483629, 1000000007},
      {0, 2147483647, 105097565, 2147483647, 2},
  };
  for (const auto& c : cases) {
    std::uint64_t count = 0;
    std::uint32_t largest = 0;
    std::uint32_t smallest = 0;
    std::uint32_t previous = UINT32_MAX;
    bool descending = true;
    for_each_segment(static_cast<std::int32_t>(c.low), static_cast<std::int32_t>(c.high),
                     [&](const std::vector<std::uint32_t>& primes) {
                       for (const std::uint32_t p : primes) {
                         descending = descending && p < previous;
                         previous = p;
                       }
                       if (count == 0) {
                         largest = primes.front();
                       }
                       smallest = primes.back();
                       count += primes.size();
                     });
    EXPECT_EQ(count, c.count) << c.low;
    EXPECT_EQ(largest, c.largest) << c.low;
    EXPECT_EQ(smallest, c.smallest) << c.low;
    EXPECT_TRUE(descending) << c.low;
  }
}

TEST(DescendingPrimes, AStartBeforeTheEndBeginsAfresh) {
  sieve().start(0, 100000000);
  EXPECT_FALSE(sieve().next_segment().words.empty());
  EXPECT_EQ(listed(0, 100), walked(0, 100));
}

TEST(DescendingPrimes, AnEmptyRangeHandsOverNothing) {
  // Nothing on the wheel: no number, or none above 5 (the wheel leaves out 2, 3 and 5).
  for (const auto& [low, high] : {std::pair{10, 9},
                                  {24, 28},
                                  {0, 1},
                                  {0, 6},
                                  {int32_max, 0},
                                  {-5, 1},
                                  {int32_min, -1},
                                  {int32_min, int32_min}}) {
    sieve().start(low, high);
    for (auto s = sieve().next_segment(); !s.words.empty(); s = sieve().next_segment()) {
      EXPECT_EQ(set_numbers(s).begin(), set_numbers(s).end()) << low << " " << high;
    }
  }
}

TEST(DescendingPrimes, TheWholeRangeOfItsArgumentsIsSafe) {
  // Every range the argument types can name: negative ends count from 0, and 2^31 - 1 is the
  // largest number there is to sieve. The first segment's largest primes.
  struct edge_case {
    std::int32_t low, high;
    std::vector<std::uint32_t> first;
  };
  const edge_case cases[] = {
      {int32_min, 10, {7}},
      {-1, 7, {7}},
      {int32_max, int32_max, {2147483647}},
      {int32_max - 100, int32_max, {2147483647, 2147483629, 2147483587}},
      {int32_min, int32_max, {2147483647, 2147483629, 2147483587}},
  };
  for (const auto& c : cases) {
    sieve().start(c.low, c.high);
    std::vector<std::uint32_t> first;
    for (const std::uint32_t p : set_numbers(sieve().next_segment())) {
      if (first.size() < c.first.size()) {
        first.push_back(p);
      }
    }
    EXPECT_EQ(first, c.first) << c.low << " " << c.high;
  }
}

}  // namespace
}  // namespace primelist
