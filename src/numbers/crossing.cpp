// Crossing off: each sieving prime walks down its multiples one turn of the wheel at a time, all
// eight of a turn crossed in one unrolled loop at offsets fixed for its class, with no test per
// multiple. The primes up to 4096, which cross off most of the multiples, do so in 32 KiB blocks
// that stay in the L1 cache; the primes are kept grouped by class, so each group runs one
// specialised loop without a switch per prime.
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

// Crosses off the multiples of one prime of class c in the segment whose first byte is `first`,
// from where its walk stands down to the segment's start or the prime's square.
template <std::size_t c>
void cross_off_prime(sieving_prime& sp, std::int32_t first, std::uint8_t* segment) {
  constexpr auto masks = crossing_masks<c>;
  const auto p = static_cast<std::int32_t>(sp.prime);
  const std::int32_t a = p / 30;
  const std::array<std::int32_t, 8> offset = [a] {
    std::array<std::int32_t, 8> o{};
    for (std::size_t j = 0; j < 8; ++j) {
      o[j] = a * static_cast<std::int32_t>(wheel[j]) +
             static_cast<std::int32_t>(wheel[c] * wheel[j] / 30);
    }
    return o;
  }();
  const std::int32_t stop = std::max(sp.square_byte - first, 0);
  std::int32_t turn = sp.turn_byte - first;
  auto left = static_cast<std::size_t>(sp.residues_left);
  // The rest of the turn the walk stands in; it may reach below the segment.
  for (; left > 0; --left) {
    if (turn + offset[left - 1] < stop) {
      sp.turn_byte = turn + first;
      sp.residues_left = static_cast<std::int32_t>(left);
      return;
    }
    segment[turn + offset[left - 1]] &= masks[left - 1];
  }
  turn -= p;
  // Whole turns: all eight multiples lie in the segment.
  for (; turn + offset[0] >= stop; turn -= p) {
    std::uint8_t* const t = segment + turn;
    t[offset[7]] &= masks[7];
    t[offset[6]] &= masks[6];
    t[offset[5]] &= masks[5];
    t[offset[4]] &= masks[4];
    t[offset[3]] &= masks[3];
    t[offset[2]] &= masks[2];
    t[offset[1]] &= masks[1];
    t[offset[0]] &= masks[0];
  }
  // The top of the turn that reaches below the segment (its lowest multiple, offset[0], does:
  // that ended the whole turns).
  for (left = 8; left > 1 && turn + offset[left - 1] >= stop; --left) {
    segment[turn + offset[left - 1]] &= masks[left - 1];
  }
  sp.turn_byte = turn + first;
  sp.residues_left = static_cast<std::int32_t>(left);
}

// Crosses off the primes of the groups [group, group + 8), one group per class, in the segment.
template <std::size_t... c>
void cross_off_groups(sieving_primes& s, std::size_t group, std::int32_t first,
                      std::uint8_t* segment, std::index_sequence<c...> /*classes*/) {
  const auto cross_class = [&](auto klass) {
    constexpr std::size_t k = decltype(klass)::value;
    for (std::size_t i = s.starts[group + k]; i < s.starts[group + k + 1]; ++i) {
      cross_off_prime<k>(s.primes[i], first, segment);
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
  const std::uint64_t end_number = 30ULL * end_byte;
  for (std::uint32_t p = first_sieving_prime; p <= limit; p += 2) {
    if (s.composite[p / 2]) {
      continue;
    }
    sieving_prime& sp = s.primes[next[group_of(p)]++];
    sp.prime = p;
    sp.square_byte = static_cast<std::int32_t>(std::uint64_t{p} * p / 30);
    // Start at the largest multiple below the window: the largest cofactor q coprime to 30
    // with p * q < 30 * end_byte.
    const std::uint64_t q_max = (end_number - 1) / p;
    std::uint64_t k = q_max / 30;
    std::int32_t left = 8;
    while (left > 0 && wheel[static_cast<std::size_t>(left - 1)] > q_max % 30) {
      --left;
    }
    if (left == 0) {
      --k;
      left = 8;
    }
    sp.turn_byte = static_cast<std::int32_t>(k * p);
    sp.residues_left = left;
  }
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

}  // namespace primelist::sieve
