// Crossing off: each sieving prime walks down its multiples one turn of the wheel at a time, all
// eight of a turn crossed in one unrolled loop at offsets fixed for its class. A turn is always
// crossed off whole, with the block that holds its top multiple; its lower multiples may fall in
// the block below, or below the segment, whence they are carried into the next segment once it is
// presieved. So a walk has no partial turns to finish or resume: where it stands is one number,
// and a visit to a block is the loop alone. The primes up to 4096 cross off in 32 KiB blocks that
// stay in the L1 cache, the others sieve the whole segment at once; the primes are kept grouped
// by class, so each group runs one specialised loop without a switch per prime.
#include "numbers/crossing.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "numbers/presieve.hpp"
#include "numbers/wheel.hpp"

namespace primelist::sieve {
namespace {

// The small sieving primes cross off most multiples, densely: they sieve the segment in blocks
// of this size, which stay in the L1 cache; the larger ones sieve the whole segment at once.
constexpr std::uint32_t block_bytes = 32 * 1024;
constexpr std::uint32_t small_prime_limit = 4096;

// The multiples of a prime p = 30 * a + wheel[c] that the wheel keeps are p * q with q coprime
// to 30. Writing q = 30 * k + wheel[j], the multiple lies in byte p * k + a * wheel[j] +
// wheel[c] * wheel[j] / 30, on the bit of wheel[c] * wheel[j] mod 30. So one turn of the wheel
// (k fixed, j from 7 down to 0) crosses off eight bytes at fixed offsets above p * k, and the
// next turn is p bytes lower.
template <std::size_t c>
constexpr std::array<std::uint8_t, 8> crossing_masks = [] {
  std::array<std::uint8_t, 8> masks{};
  for (std::size_t j = 0; j < 8; ++j) {
    masks[j] = static_cast<std::uint8_t>(~residue_bit(wheel[c] * wheel[j] % 30));
  }
  return masks;
}();

// The offsets of a turn's multiples above its byte p * k, for a prime p = 30 * a + wheel[c].
template <std::size_t c>
constexpr std::int32_t turn_offset(std::int32_t a, std::size_t j) {
  return a * static_cast<std::int32_t>(wheel[j]) +
         static_cast<std::int32_t>(wheel[c] * wheel[j] / 30);
}

// How far a turn's top multiple lies above its lowest one, for a prime of class c.
constexpr std::int32_t turn_spread(std::uint32_t p, std::size_t c) {
  const auto a = static_cast<std::int32_t>(p / 30);
  return 28 * a + static_cast<std::int32_t>(wheel[c] * wheel[7] / 30);
}
static_assert(turn_spread(max_sieving_limit, 7) <= static_cast<std::int32_t>(max_reach));

std::uint32_t integer_sqrt(std::uint32_t n) {
  auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  while (root * root > n) {
    --root;
  }
  while ((root + 1) * (root + 1) <= n) {
    ++root;
  }
  return static_cast<std::uint32_t>(root);
}

// Crosses off the turns of one prime of class c whose top multiple lies in the block whose
// first byte is `first`, at `block`, from where its walk stands down to the prime's square.
template <std::size_t c>
void cross_off_prime(sieving_prime& sp, std::int32_t first, std::uint8_t* block) {
  constexpr auto masks = crossing_masks<c>;
  const auto p = static_cast<std::int32_t>(sp.prime);
  const std::int32_t a = p / 30;
  const std::array<std::ptrdiff_t, 8> offset = [a] {
    std::array<std::ptrdiff_t, 8> o{};
    for (std::size_t j = 0; j < 8; ++j) {
      o[j] = turn_offset<c>(a, j);
    }
    return o;
  }();
  // The lowest turn to cross off here: the top multiple in the block, and not below the square.
  const std::ptrdiff_t lowest = std::max(sp.last_turn - first, -turn_offset<c>(a, 7));
  std::ptrdiff_t turn = sp.turn - first;
  for (; turn >= lowest; turn -= p) {
    std::uint8_t* const t = block + turn;
    t[offset[7]] &= masks[7];
    t[offset[6]] &= masks[6];
    t[offset[5]] &= masks[5];
    t[offset[4]] &= masks[4];
    t[offset[3]] &= masks[3];
    t[offset[2]] &= masks[2];
    t[offset[1]] &= masks[1];
    t[offset[0]] &= masks[0];
  }
  sp.turn = static_cast<std::int32_t>(turn + first);
}

// Crosses off the primes of the groups [group, group + 8), one group per class, in the block.
template <std::size_t... c>
void cross_off_groups(sieving_primes& s, std::size_t group, std::int32_t first, std::uint8_t* block,
                      std::index_sequence<c...> /*classes*/) {
  const auto cross_class = [&](auto klass) {
    constexpr std::size_t k = decltype(klass)::value;
    for (std::size_t i = s.starts[group + k]; i < s.starts[group + k + 1]; ++i) {
      cross_off_prime<k>(s.primes[i], first, block);
    }
  };
  (cross_class(std::integral_constant<std::size_t, c>{}), ...);
}

}  // namespace

void collect_sieving_primes(std::uint32_t high, std::uint32_t end_byte, sieving_primes& s) {
  const std::uint32_t limit = std::min(integer_sqrt(high), max_sieving_limit);
  // A plain sieve of the odd numbers up to limit; index i stands for 2 * i + 1.
  std::fill_n(s.composite.begin(), limit / 2 + 1, false);
  for (std::uint32_t p = 3; p * p <= limit; p += 2) {
    if (!s.composite[p / 2]) {
      for (std::uint32_t m = p * p; m <= limit; m += 2 * p) {
        s.composite[m / 2] = true;
      }
    }
  }
  // Counted per group first, then placed.
  std::array<std::size_t, 2 * sieving_primes::classes + 1> next{};
  const auto group_of = [](std::uint32_t p) {
    return (p > small_prime_limit ? sieving_primes::classes : 0) + wheel_index(p % 30);
  };
  for (std::uint32_t p = first_sieving_prime; p <= limit; p += 2) {
    if (!s.composite[p / 2]) {
      ++next[group_of(p) + 1];
    }
  }
  for (std::size_t g = 1; g < next.size(); ++g) {
    next[g] += next[g - 1];
  }
  s.starts = next;
  s.reach = 0;
  const std::uint64_t end_number = 30ULL * end_byte;
  for (std::uint32_t p = first_sieving_prime; p <= limit; p += 2) {
    if (s.composite[p / 2]) {
      continue;
    }
    sieving_prime& sp = s.primes[next[group_of(p)]++];
    sp.prime = p;
    sp.last_turn = static_cast<std::int32_t>(p / 30 * p);
    // Start at the highest turn with a multiple below the window's end: the largest k with
    // p * (30 * k + 1) < 30 * end_byte. Its higher multiples may lie above the end.
    const std::uint64_t q_max = (end_number - 1) / p;
    sp.turn = static_cast<std::int32_t>((q_max - 1) / 30 * p);
    s.reach = std::max(s.reach, static_cast<std::uint32_t>(turn_spread(p, wheel_index(p % 30))));
  }
  s.reach = (s.reach + 7) / 8 * 8;
}

void cross_off(sieving_primes& s, std::uint32_t first, std::uint32_t length,
               std::uint8_t* segment) {
  constexpr auto classes = std::make_index_sequence<sieving_primes::classes>{};
  // Each prime's walk goes downward, so the blocks are taken from the top.
  for (std::uint32_t block = length; block > 0;) {
    block = block > block_bytes ? block - block_bytes : 0;
    cross_off_groups(s, 0, static_cast<std::int32_t>(first + block), segment + block, classes);
  }
  cross_off_groups(s, sieving_primes::classes, static_cast<std::int32_t>(first), segment, classes);
}

void carry_below(const sieving_primes& s, std::uint8_t* start, std::uint8_t* top) {
  std::uint8_t* const below = start - s.reach;
  std::uint8_t* const into = top - s.reach;
  for (std::uint32_t i = 0; i < s.reach; ++i) {
    into[i] &= below[i];
  }
  clear_below(s, start);
}

void clear_below(const sieving_primes& s, std::uint8_t* start) {
  std::fill_n(start - s.reach, s.reach, std::uint8_t{0xFF});
}

}  // namespace primelist::sieve
