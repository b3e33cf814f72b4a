#pragma once

// The sieve as the rest of the program sees it: the primes of a range that the wheel keeps
// (all but 2, 3 and 5), largest first, a segment of words at a time (word_layout.hpp says which
// number each bit stands for).

#include <array>
#include <cstddef>
#include <cstdint>

#include "numbers/crossing.hpp"
#include "numbers/word_layout.hpp"

namespace primelist {

// The primes of a range, largest first: a segmented sieve of Eratosthenes on the wheel of 30
// whose segments walk the range from the top down.
//
//   primes.start(low, high);
//   for (auto s = primes.next_segment(); !s.words.empty(); s = primes.next_segment()) { ... }
//
// Its working memory is fixed whatever the range, about 450 KiB, and held inside: keep one in
// static storage, not on the stack.
class descending_primes {
 public:
  // Bytes of the wheel per segment (30 numbers a byte): sized to stay in the core's L2 cache.
  static constexpr std::uint32_t segment_bytes = 256 * 1024;

  // Starts over on the primes p with low <= p <= high that the wheel keeps: every prime of the
  // range but 2, 3 and 5 (a caller whose range holds them lists them itself); none when
  // low > high.
  void start(std::int32_t low, std::int32_t high);

  // The next segment down, sieved and cleared outside the range, its words laid out as
  // word_layout.hpp says; no words once the range's segments are done. Valid until the next call.
  sieved_words next_segment();

 private:
  std::uint32_t low_ = 0;
  std::uint32_t high_ = 0;
  // The window of bytes still to sieve, [low_byte_, end_byte_), in segments from the top.
  std::uint32_t low_byte_ = 0;
  std::uint32_t end_byte_ = 0;
  std::uint32_t window_end_byte_ = 0;

  // A segment ends at the same place in it, whatever its length, with the bytes below and above
  // that its walks reach: those below then become the top of the next segment down.
  std::array<std::uint64_t, (sieve::max_reach + segment_bytes + sieve::max_reach) / 8> segment_;
  sieve::sieving_primes sieving_;
};

}  // namespace primelist
