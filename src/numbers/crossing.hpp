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

// A walk crosses off one turn of the wheel at a time: the eight multiples p * q of a prime p
// with q = 30 * k + wheel[j], j from 0 to 7, which lie in fewer than p bytes from the byte p * k
// up. A turn is crossed off whole with the segment that holds its top multiple, so that its
// lower ones may fall up to this many bytes below the segment (and, in a range's first segment,
// its top ones as far above the range's end): a segment's buffer has that many bytes on either
// side. The small primes' rounds of seven turns, crossed off whole in the same way, stay within
// it too (crossing.cpp).
constexpr std::uint32_t max_reach = (28 * (max_sieving_limit / 30) + 29 + 7) / 8 * 8;

struct sieving_prime {
  std::uint32_t prime;
  // The byte p * k of the turn that holds p * p (k = p / 30): the walk ends there, since the
  // lower turns' multiples have a smaller prime factor.
  std::int32_t last_turn;
  // The byte p * k of the next turn to cross off, and k mod 7, which tells which of the turn's
  // cofactors q are multiples of 7.
  std::int32_t turn;
  std::uint32_t phase;
};

// The sieving primes of one range, grouped by wheel class (p mod 30), first the small ones, which
// cross off in L1-sized blocks, then the others; group g is [starts[g], starts[g + 1]).
struct sieving_primes {
  static constexpr std::size_t classes = 8;
  std::array<sieving_prime, max_sieving_primes> primes;
  std::array<std::size_t, 2 * classes + 1> starts;
  // How many bytes below a segment (or above the range's end) this range's walks reach, a
  // multiple of 8, at most max_reach.
  std::uint32_t reach = 0;
  // Scratch for collect_sieving_primes: composite[i] is true when the odd number 2 * i + 1 (up
  // to the square root of the range's end) is composite.
  std::array<bool, max_sieving_limit / 2 + 1> composite;
};

// Fills `s` with the primes from 167 to isqrt(high) (high < 2^31) that have a multiple to cross
// off in the window of bytes [low_byte, end_byte), each set to cross off its multiples downward
// from its end. Its work is that of the range: only the odd numbers up to the square root are
// sieved for them.
void collect_sieving_primes(std::uint32_t high, std::uint32_t low_byte, std::uint32_t end_byte,
                            sieving_primes& s);

// Crosses off the multiples of every sieving prime in the bytes [first, first + length) of the
// wheel at `segment`, down to each prime's square; segments must come in descending order, each
// ending where the one before began. It also crosses off in the s.reach bytes below `segment`
// (and, in the range's first segment, above its end), which must be writable.
void cross_off(sieving_primes& s, std::uint32_t first, std::uint32_t length, std::uint8_t* segment);

// What the segment just crossed off left in the s.reach bytes below its start, `start`, belongs
// to the top of the next segment down: ANDs them into the s.reach bytes below `top`, that
// segment's end once presieved, and sets them back to all ones for that segment's walks.
void carry_below(const sieving_primes& s, std::uint8_t* start, std::uint8_t* top);
// Sets every bit of the s.reach bytes below `start` (nothing crossed off there yet), for a range's
// first segment: its walks cross off there what carry_below hands to the segment below.
void set_all_below(const sieving_primes& s, std::uint8_t* start);

}  // namespace primelist::sieve
