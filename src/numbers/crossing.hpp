#pragma once

// The sieve's second stage (internal to the sieve): the primes from 167 to the square root of
// the range's end cross off their multiples in each segment, walking down.

#include <array>
#include <cstddef>
#include <cstdint>

namespace primelist::sieve {

// The largest sieving prime any range needs is isqrt(2^31 - 1) = 46340; there are 4792 primes
// up to it.
constexpr std::uint32_t max_sieving_limit = 46340;
constexpr std::size_t max_sieving_primes = 4792;

struct sieving_prime {
  std::uint32_t prime;
  // Byte of prime * prime: smaller multiples have a smaller prime factor; crossing stops there.
  std::int32_t square_byte;
  // Where the walk down its multiples stands: the byte p * k of the current wheel turn, and how
  // many of the turn's multiples (those of residue index below it) are still to be crossed off.
  std::int32_t turn_byte;
  std::int32_t residues_left;
};

// The sieving primes of one range, grouped by wheel class (p mod 30), first the small ones, which
// cross off in L1-sized blocks, then the others; group g is [starts[g], starts[g + 1]).
struct sieving_primes {
  static constexpr std::size_t classes = 8;
  std::array<sieving_prime, max_sieving_primes> primes;
  std::array<std::size_t, 2 * classes + 1> starts;
  std::array<bool, max_sieving_limit / 2 + 1> composite;  // scratch: odd numbers up to the limit
};

// Fills `s` with the primes from 167 to isqrt(high) (high < 2^31), each set to cross off its
// multiples downward from the byte `end_byte` (exclusive). Its work is that of the range: only
// the odd numbers up to the square root are sieved for them.
void collect_sieving_primes(std::uint32_t high, std::uint32_t end_byte, sieving_primes& s);

// Crosses off the multiples of every sieving prime in the bytes [first, first + length) of the
// wheel at `segment`, down to each prime's square; segments must come in descending order, each
// ending where the one before began.
void cross_off(sieving_primes& s, std::uint32_t first, std::uint32_t length, std::uint8_t* segment);

}  // namespace primelist::sieve
