// Crossing off. Each sieving prime walks down its multiples one turn of the wheel at a time.
// One unrolled loop crosses off a turn's multiples, at offsets fixed by the prime's class. A turn
// is always crossed off whole, with the block that holds its top multiple. Its lower multiples
// may fall in the block below, or below the segment; carry_below() hands those to the next
// segment once it is presieved. A walk therefore never has a partial turn to finish or resume:
// its place is one number, and a visit to a block is the loop alone.
// The presieve has cleared the multiples whose cofactor is divisible by 7, and the walk skips
// them. Which of a turn's cofactors are divisible by 7 depends on the turn's number mod 7, its
// phase. The loop is unrolled over the seven phases, so each turn's crossings are fixed at
// compile time.
// The primes up to 6144 cross off in 32 KiB blocks, which stay in the L1 cache, a whole round of
// seven turns at a time. The larger primes sieve the whole segment at once. The primes are kept
// grouped by class, so each group runs one specialised loop, with no switch per prime.
#include "numbers/crossing.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "contract/contract.hpp"
#include "cpu/register_pin.hpp"
#include "numbers/presieve.hpp"
#include "numbers/wheel.hpp"

namespace primelist::sieve {
namespace {

// The small sieving primes cross off most multiples, densely: they sieve the segment in blocks
// of this size, which stay in the L1 cache; the larger ones sieve the whole segment at once.
constexpr std::uint32_t block_bytes = 32 * 1024;
constexpr std::uint32_t small_prime_limit = 6 * 1024;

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

// How far below a number of residue r (mod 30) the first number coprime to 30 lies (0 if r is).
constexpr std::array<std::uint8_t, 30> down_to_wheel = [] {
  std::array<std::uint8_t, 30> down{};
  for (std::uint32_t r = 0; r < 30; ++r) {
    std::uint32_t d = 0;
    while (residue_bit((r + 30 - d) % 30) == 0) {
      ++d;
    }
    down[r] = static_cast<std::uint8_t>(d);
  }
  return down;
}();

// The largest r with r * r <= n, a bit of the root at a time from the top, in integers alone: a
// floating-point square root would be the program's one call into libm, loaded for it at every
// start.
constexpr std::uint32_t integer_sqrt(std::uint32_t n) {
  std::uint32_t root = 0;
  for (std::uint32_t bit = 1U << 15; bit != 0; bit >>= 1) {
    const std::uint32_t tried = root | bit;
    if (std::uint64_t{tried} * tried <= n) {
      root = tried;
    }
  }
  return root;
}
static_assert(integer_sqrt(0) == 0 && integer_sqrt(3) == 1 && integer_sqrt(4) == 2 &&
              integer_sqrt(2147483647) == 46340 && integer_sqrt(46340U * 46340U) == 46340 &&
              integer_sqrt(46340U * 46340U - 1) == 46339 && integer_sqrt(4294967295U) == 65535);

// The cofactors q = 30 * k + wheel[j] divisible by 7 give multiples p * q that the presieve has
// already cleared. Which they are depends only on k mod 7, the turn's phase (30 = 2 mod 7): bit j
// of kept_residues[phase] is set when q is not divisible by 7, so that the walk skips the others.
// Each residue is skipped in one phase of the seven, so a round of seven turns crosses off 48
// multiples instead of 56.
constexpr std::size_t phases = 7;
constexpr std::array<std::uint8_t, phases> kept_residues = [] {
  std::array<std::uint8_t, phases> kept{};
  for (std::size_t phase = 0; phase < phases; ++phase) {
    for (std::size_t j = 0; j < 8; ++j) {
      if ((30 * phase + wheel[j]) % 7 != 0) {
        kept[phase] = static_cast<std::uint8_t>(kept[phase] | 1U << j);
      }
    }
  }
  return kept;
}();
static_assert(first_sieving_prime > 7, "the presieve clears the multiples of 7");

// The places of a turn's multiples: the block plus each multiple's offset above the turn's byte.
using turn_places = std::array<std::uint8_t*, 8>;

// One turn of phase `phase`, `turn` bytes into the block: its multiples that the presieve left,
// from the top down.
// (A function template, not a lambda: GCC leaves a lambda's call out of line in the larger
// loops of whole rounds.)
template <std::size_t c, std::size_t phase, std::size_t... i>
[[gnu::always_inline]] inline void cross_off_turn(const turn_places& place, std::ptrdiff_t turn,
                                                  std::index_sequence<i...> /*multiples*/) {
  constexpr auto masks = crossing_masks<c>;
  constexpr unsigned kept = kept_residues[phase];
  ((kept >> (7 - i) & 1U ? void(place[7 - i][turn] &= masks[7 - i]) : void()), ...);
}

template <std::size_t c, std::size_t phase>
[[gnu::always_inline]] inline void cross_off_turn(const turn_places& place, std::ptrdiff_t turn) {
  cross_off_turn<c, phase>(place, turn, std::make_index_sequence<8>{});
}

// Moves the walk's place down a turn, and pins it: without the pin, GCC gives each of a round's
// seven turns an index register of its own, stepped by 7 * p, and spills the walk's other values.
[[gnu::always_inline]] inline void step_down(std::ptrdiff_t& turn, std::int32_t p) {
  turn -= p;
  PRIMELIST_KEEP_IN_GENERAL_REGISTER(turn);
}

// A whole round from the turn `turn` of phase 6 down, its seven turns in one go; `turn` ends at
// the next round's first turn.
template <std::size_t c, std::size_t... k>
[[gnu::always_inline]] inline void cross_off_round(const turn_places& place, std::ptrdiff_t& turn,
                                                   std::int32_t p,
                                                   std::index_sequence<k...> /*turns*/) {
  ((cross_off_turn<c, phases - 1 - k>(place, turn), step_down(turn, p)), ...);
}

// How far below a round's first turn its lowest multiple may lie, for a prime p of class c:
// six turns and a turn's spread.
constexpr std::int32_t round_spread(std::uint32_t p, std::size_t c) {
  return static_cast<std::int32_t>(phases - 1) * static_cast<std::int32_t>(p) + turn_spread(p, c);
}
static_assert(round_spread(small_prime_limit, 7) <= static_cast<std::int32_t>(max_reach),
              "the small primes' rounds stay within the reach below a segment");

// Crosses off the turns of one prime of class c whose top multiple lies in the block whose
// first byte is `first`, at `block`, from the walk's place down to the prime's square.
// With `in_rounds`, it takes them a whole round at a time, as long as the round's first turn has
// its top multiple in the block and its last is not below the square. A visit then starts and
// ends at phase 6, and its way into the loop is the same every time. The last round may reach
// round_spread bytes below the block, which the range's reach must cover.
template <std::size_t c, bool in_rounds>
void cross_off_prime(sieving_prime& sp, std::int32_t first, std::uint8_t* block) {
  const auto p = static_cast<std::int32_t>(sp.prime);
  const std::int32_t a = p / 30;
  // Each place from the one below, a chain that keeps them in general registers.
  turn_places place{};
  place[0] = block + turn_offset<c>(a, 0);
  for (std::size_t j = 1; j < 8; ++j) {
    place[j] = place[j - 1] + (turn_offset<c>(a, j) - turn_offset<c>(a, j - 1));
  }
  // The lowest turn to cross off here: the top multiple in the block, and not below the square.
  const std::ptrdiff_t square = sp.last_turn - first;
  const std::ptrdiff_t top_in_block = -turn_offset<c>(a, 7);
  const std::ptrdiff_t lowest = std::max(square, top_in_block);
  std::ptrdiff_t turn = sp.turn - first;
  // Where the walk goes on in the next block: its next turn and that turn's phase.
  const auto pause_walk = [&](std::uint32_t phase) {
    sp.turn = static_cast<std::int32_t>(turn + first);
    sp.phase = phase;
  };
  // The turns go round the seven phases, 6 down to 0, each turn's multiples fixed at compile
  // time; the round is entered at the walk's phase, a case of the switch. (One case a phase,
  // written by the macro: the switch's jumps into the unrolled loop cannot be made by templates,
  // and a round entered any other way costs a mispredicted branch a turn.)
#define PRIMELIST_TURN_OF_PHASE(phase)     \
  case phase:                              \
    if (turn < lowest) {                   \
      return pause_walk(phase);            \
    }                                      \
    cross_off_turn<c, phase>(place, turn); \
    turn -= p;
  // The cases of phases 5 down to 0, each falling through to the next: the rest of a round.
#define PRIMELIST_TURNS_FROM_PHASE_5 \
  PRIMELIST_TURN_OF_PHASE(5)         \
  [[fallthrough]];                   \
  PRIMELIST_TURN_OF_PHASE(4)         \
  [[fallthrough]];                   \
  PRIMELIST_TURN_OF_PHASE(3)         \
  [[fallthrough]];                   \
  PRIMELIST_TURN_OF_PHASE(2)         \
  [[fallthrough]];                   \
  PRIMELIST_TURN_OF_PHASE(1)         \
  [[fallthrough]];                   \
  default:                           \
    PRIMELIST_TURN_OF_PHASE(0)
  std::uint32_t phase = sp.phase;
  if constexpr (in_rounds) {
    constexpr std::uint32_t first_phase = phases - 1;
    if (phase != first_phase) {
      // The rest of the walk's round, a turn at a time (a walk's first visit).
      switch (phase) { PRIMELIST_TURNS_FROM_PHASE_5 }
      phase = first_phase;
    }
    const std::ptrdiff_t round_lowest =
        std::max(top_in_block, square + static_cast<std::ptrdiff_t>(phases - 1) * p);
    while (turn >= round_lowest) {
      cross_off_round<c>(place, turn, p, std::make_index_sequence<phases>{});
    }
    // Then the turns a round would take below the square, one at a time.
  }
  switch (phase) {
    for (;;) {
      PRIMELIST_TURN_OF_PHASE(6)
      [[fallthrough]];
      PRIMELIST_TURNS_FROM_PHASE_5
    }
  }
#undef PRIMELIST_TURNS_FROM_PHASE_5
#undef PRIMELIST_TURN_OF_PHASE
}

// Crosses off the primes of the groups [group, group + 8), one group per class, in the block.
template <bool in_rounds, std::size_t... c>
void cross_off_groups(sieving_primes& s, std::size_t group, std::int32_t first, std::uint8_t* block,
                      std::index_sequence<c...> /*classes*/) {
  const auto cross_class = [&](auto class_constant) {
    constexpr std::size_t wheel_class = decltype(class_constant)::value;
    for (std::size_t i = s.starts[group + wheel_class]; i < s.starts[group + wheel_class + 1];
         ++i) {
      cross_off_prime<wheel_class, in_rounds>(s.primes[i], first, block);
    }
  };
  (cross_class(std::integral_constant<std::size_t, c>{}), ...);
}

}  // namespace

void collect_sieving_primes(std::uint32_t high, std::uint32_t low_byte, std::uint32_t end_byte,
                            sieving_primes& s) {
  s.reach = 0;
  if (high < first_sieving_prime * first_sieving_prime) {
    s.starts = {};  // no sieving prime: the presieve has done it all (a small query's case)
    return;
  }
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
  // A walk starts at the highest turn k with a multiple below the window's end, p * (30 * k + 1)
  // < 30 * end_byte (its higher multiples may lie above the end). A prime none of whose
  // multiples p * q (q coprime to 30, q >= p) lies in the window is left out: in a short window,
  // most are, and crossing off their first turns would cost more than the window.
  const std::uint32_t low_number = 30 * low_byte;
  const std::uint32_t end_number = 30 * end_byte;  // below 2^32, since high < 2^31
  const auto largest_cofactor = [end_number](std::uint32_t p) { return (end_number - 1) / p; };
  const auto in_window = [&](std::uint32_t p) {
    const std::uint32_t q_max = largest_cofactor(p);
    const std::uint32_t q = q_max - down_to_wheel[q_max % 30];  // the largest coprime to 30
    return q >= p && std::uint64_t{p} * q >= low_number;
  };
  // Counted per group first, then placed.
  std::array<std::size_t, 2 * sieving_primes::classes + 1> next{};
  const auto group_of = [](std::uint32_t p) {
    return (p > small_prime_limit ? sieving_primes::classes : 0) + wheel_index(p % 30);
  };
  // The sieving primes of the window: the primes with a multiple to cross off in it.
  const auto sieves_window = [&](std::uint32_t p) { return !s.composite[p / 2] && in_window(p); };
  for (std::uint32_t p = first_sieving_prime; p <= limit; p += 2) {
    if (sieves_window(p)) {
      ++next[group_of(p) + 1];
    }
  }
  for (std::size_t g = 1; g < next.size(); ++g) {
    next[g] += next[g - 1];
  }
  s.starts = next;
  for (std::uint32_t p = first_sieving_prime; p <= limit; p += 2) {
    if (!sieves_window(p)) {
      continue;
    }
    sieving_prime& sp = s.primes[next[group_of(p)]++];
    sp.prime = p;
    sp.last_turn = static_cast<std::int32_t>(p / 30 * p);
    const std::uint32_t k = (largest_cofactor(p) - 1) / 30;
    sp.turn = static_cast<std::int32_t>(k * p);
    sp.phase = static_cast<std::uint32_t>(k % phases);
    // A small prime's last round of a block may reach below it by its round's spread.
    const std::size_t c = wheel_index(p % 30);
    const std::int32_t spread = p > small_prime_limit ? turn_spread(p, c) : round_spread(p, c);
    s.reach = std::max(s.reach, static_cast<std::uint32_t>(spread));
  }
  s.reach = (s.reach + 7) / 8 * 8;
  PRIMELIST_ASSERT(s.reach <= max_reach);
}

void cross_off(sieving_primes& s, std::uint32_t first, std::uint32_t length,
               std::uint8_t* segment) {
  constexpr auto classes = std::make_index_sequence<sieving_primes::classes>{};
  // Each prime's walk goes downward, so the blocks are taken from the top.
  for (std::uint32_t block = length; block > 0;) {
    block = block > block_bytes ? block - block_bytes : 0;
    cross_off_groups<true>(s, 0, static_cast<std::int32_t>(first + block), segment + block,
                           classes);
  }
  cross_off_groups<false>(s, sieving_primes::classes, static_cast<std::int32_t>(first), segment,
                          classes);
}

void carry_below(const sieving_primes& s, std::uint8_t* start, std::uint8_t* top) {
  // 64 bits at a time: the reach is a multiple of 8 bytes.
  const std::uint32_t reach = s.reach;
  std::uint8_t* const below = start - reach;
  std::uint8_t* const into = top - reach;
  for (std::uint32_t i = 0; i < reach; i += 8) {
    std::uint64_t carried = 0;
    std::uint64_t word = 0;
    std::memcpy(&carried, below + i, 8);
    std::memcpy(&word, into + i, 8);
    word &= carried;
    std::memcpy(into + i, &word, 8);
  }
  std::fill_n(below, reach, std::uint8_t{0xFF});
}

void set_all_below(const sieving_primes& s, std::uint8_t* start) {
  std::fill_n(start - s.reach, s.reach, std::uint8_t{0xFF});
}

}  // namespace primelist::sieve
