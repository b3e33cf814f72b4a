#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace primelist {

// The primes of a range, largest first, a batch at a time:
//
//   primes.start(low, high);
//   for (auto batch = primes.next(); !batch.empty(); batch = primes.next()) { ... }
//
// A segmented sieve of Eratosthenes on the wheel of 30 whose segments walk the range from the
// top down. Its working memory is fixed whatever the range, about 240 KiB, and held inside: keep
// one in static storage, not on the stack.
class descending_primes {
 public:
  static constexpr std::size_t batch_capacity = 2048;

  // Starts over on the primes p with low <= p <= high; none when low > high.
  void start(std::int32_t low, std::int32_t high);
  // The range's next primes, largest first, at most batch_capacity of them; empty once all have
  // been handed out. Valid until the next call.
  std::span<const std::uint32_t> next();

  // Bytes of the wheel per segment (30 numbers a byte): sized to stay in the core's L2 cache.
  static constexpr std::uint32_t segment_bytes = 128 * 1024;
  // The largest sieving prime any range needs is isqrt(2^31 - 1) = 46340; there are 4792 primes
  // up to it.
  static constexpr std::uint32_t max_sieving_limit = 46340;
  static constexpr std::size_t max_sieving_primes = 4792;

  struct sieving_prime {
    std::uint32_t prime;
    // Byte of prime * prime: smaller multiples have a smaller prime factor; crossing stops here.
    std::int32_t square_byte;
    // Where the walk down its multiples stands: the byte p * k of the current wheel turn, and
    // how many of the turn's multiples (those of residue index below it) are still to be crossed.
    std::int32_t turn_byte;
    std::uint8_t residues_left;
    std::uint8_t wheel_class;
  };

 private:
  void collect_sieving_primes(std::uint32_t limit);
  void sieve_next_segment();

  std::uint32_t low_ = 0;
  std::uint32_t high_ = 0;
  // The window of bytes still to sieve, [low_byte_, end_byte_), in segments from the top.
  std::uint32_t low_byte_ = 0;
  std::uint32_t end_byte_ = 0;
  // The segment being read: its first byte, and how many of its 64-bit words are still unread.
  std::uint32_t segment_start_ = 0;
  std::uint32_t words_left_ = 0;
  bool off_wheel_done_ = true;  // 2, 3 and 5, which the wheel leaves out, handed out

  std::array<std::uint8_t, segment_bytes> segment_;
  std::array<sieving_prime, max_sieving_primes> primes_;
  std::size_t prime_count_ = 0;
  std::size_t small_prime_count_ = 0;  // the first ones, which sieve in L1-sized blocks
  std::array<bool, max_sieving_limit / 2 + 1> composite_;  // odd numbers, for the sieving primes
  std::array<std::uint32_t, batch_capacity> batch_;
};

}  // namespace primelist
