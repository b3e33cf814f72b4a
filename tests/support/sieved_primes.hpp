#pragma once

// The sieve read as numbers, for the tests: the primes of a range, largest first, from each
// segment's words through set_numbers (word_layout.hpp), then 5, 3 and 2 where the range holds
// them, which the wheel leaves out and the sieve does not hand over.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numbers/descending_primes.hpp"
#include "numbers/word_layout.hpp"

namespace primelist::testing {

// Calls visit(primes) with each segment's primes of [low, high], largest first, then once with
// those of 5, 3 and 2 that the range holds, if any; returns how many segments there were.
template <typename Visit>
int for_each_segment(descending_primes& sieve, std::int32_t low, std::int32_t high, Visit visit) {
  sieve.start(low, high);
  int segments = 0;
  std::vector<std::uint32_t> primes;
  for (auto s = sieve.next_segment(); !s.words.empty(); s = sieve.next_segment()) {
    ++segments;
    primes.clear();
    for (const std::uint32_t prime : set_numbers(s)) {
      primes.push_back(prime);
    }
    visit(primes);
  }
  primes.clear();
  for (const std::int32_t p : {5, 3, 2}) {
    if (low <= p && p <= high) {
      primes.push_back(static_cast<std::uint32_t>(p));
    }
  }
  if (!primes.empty()) {
    visit(primes);
  }
  return segments;
}

// The primes of [low, high], largest first.
inline std::vector<std::uint32_t> sieved_primes(descending_primes& sieve, std::int32_t low,
                                                std::int32_t high) {
  std::vector<std::uint32_t> all;
  for_each_segment(sieve, low, high, [&](const std::vector<std::uint32_t>& primes) {
    all.insert(all.end(), primes.begin(), primes.end());
  });
  return all;
}

}  // namespace primelist::testing
