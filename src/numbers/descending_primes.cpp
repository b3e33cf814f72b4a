#include "numbers/descending_primes.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <tuple>

namespace primelist {
namespace {

// A segmented sieve of Eratosthenes on the wheel of 30. Only numbers coprime to 30 are stored:
// byte b holds the eight numbers 30 * b + wheel[k], bit k each, so a byte covers 30 numbers.
// The segments are sieved from the top of the range downward, and each segment's bits are read
// from its highest bit down, so the primes come out largest first.
constexpr std::array<std::uint32_t, 8> wheel = {1, 7, 11, 13, 17, 19, 23, 29};

// The bit of `residue` (a number modulo 30) in a byte; wheel.size(), past every bit, for a
// residue the wheel leaves out.
constexpr std::size_t wheel_bit(std::uint32_t residue) {
  std::size_t k = 0;
  while (k < wheel.size() && wheel[k] != residue) {
    ++k;
  }
  return k;
}

using sieving_prime = descending_primes::sieving_prime;
constexpr std::uint32_t segment_bytes = descending_primes::segment_bytes;
static_assert(segment_bytes % 8 == 0, "every segment is read as whole 64-bit words");
// The small sieving primes cross off most multiples, densely: they sieve the segment in blocks
// of this size, which stay in the L1 cache; the larger ones sieve the whole segment at once.
constexpr std::uint32_t block_bytes = 32 * 1024;
constexpr std::uint32_t small_prime_limit = 4096;

// Presieving: the multiples of the smallest primes repeat with a period of their product (in
// bytes, since 30 * p numbers are p bytes), so a segment starts as all ones ANDed with
// precomputed patterns, instead of crossing those primes off one by one.
template <std::uint32_t... ps>
struct presieve_pattern {
  static constexpr std::array<std::uint32_t, sizeof...(ps)> primes = {ps...};
  // Byte b has the bits of the numbers 30 * b + wheel[k] that none of the primes divides.
  static constexpr auto bytes = [] {
    std::array<std::uint8_t, (ps * ...)> pattern{};
    std::uint32_t b = 0;
    for (auto& byte : pattern) {
      unsigned bits = 0;
      for (unsigned k = 0; k < 8; ++k) {
        const std::uint32_t n = 30 * b + wheel[k];
        if (((n % ps != 0) && ...)) {
          bits |= 1U << k;
        }
      }
      byte = static_cast<std::uint8_t>(bits);
      ++b;
    }
    return pattern;
  }();
};

// The presieved primes, ascending, in pairs (or more) whose period stays small.
constexpr std::tuple<presieve_pattern<7, 11, 13, 17>, presieve_pattern<19, 23>,
                     presieve_pattern<29, 31>, presieve_pattern<37, 41>, presieve_pattern<43, 47>,
                     presieve_pattern<53, 59>, presieve_pattern<61, 67>, presieve_pattern<71, 73>,
                     presieve_pattern<79, 83>, presieve_pattern<89, 97>, presieve_pattern<101, 103>,
                     presieve_pattern<107, 109>>
    presieve_patterns{};

template <typename Visit>
constexpr void for_each_presieve_pattern(Visit visit) {
  std::apply([&](const auto&... pattern) { (visit(pattern), ...); }, presieve_patterns);
}

// Sieving starts above the largest presieved prime (an odd number; composites are skipped).
using last_presieve_pattern =
    std::tuple_element_t<std::tuple_size_v<decltype(presieve_patterns)> - 1,
                         decltype(presieve_patterns)>;
constexpr std::uint32_t first_sieving_prime = last_presieve_pattern::primes.back() + 2;

// The multiples of a prime p = 30 * a + wheel[c] that the wheel keeps are p * q with q coprime
// to 30. Writing q = 30 * k + wheel[j], the multiple lies in byte p * k + a * wheel[j] +
// wheel_carry[c][j], on the bit that crossing_masks[c][j] clears. So one turn of the wheel (k
// fixed, j from 7 down to 0) crosses off eight bytes at fixed offsets below p * k + p, and the
// next turn is p bytes lower.
constexpr auto wheel_carry = [] {
  std::array<std::array<std::int32_t, 8>, 8> carry{};
  for (std::size_t c = 0; c < 8; ++c) {
    for (std::size_t j = 0; j < 8; ++j) {
      carry[c][j] = static_cast<std::int32_t>(wheel[c] * wheel[j] / 30);
    }
  }
  return carry;
}();

constexpr auto crossing_masks = [] {
  std::array<std::array<std::uint8_t, 8>, 8> masks{};
  for (std::size_t c = 0; c < 8; ++c) {
    for (std::size_t j = 0; j < 8; ++j) {
      masks[c][j] = static_cast<std::uint8_t>(~(1U << wheel_bit(wheel[c] * wheel[j] % 30)));
    }
  }
  return masks;
}();

// The number that bit b of a 64-bit word stands for, less 30 times the word's first byte.
constexpr auto word_bit_values = [] {
  std::array<std::uint32_t, 64> values{};
  for (std::uint32_t b = 0; b < 64; ++b) {
    values[b] = 30 * (b / 8) + wheel[b % 8];
  }
  return values;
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

// ANDs a pattern that repeats every `period` bytes from byte 0 into the segment that starts at
// byte `start`.
template <std::size_t period>
void and_pattern(const std::array<std::uint8_t, period>& pattern, std::uint32_t start,
                 std::uint8_t* segment, std::uint32_t length) {
  std::uint32_t offset = start % period;
  for (std::uint32_t done = 0; done < length;) {
    const std::uint32_t n = std::min<std::uint32_t>(period - offset, length - done);
    std::uint8_t* const out = segment + done;
    const std::uint8_t* const in = pattern.data() + offset;
    for (std::uint32_t i = 0; i < n; ++i) {
      out[i] &= in[i];
    }
    done += n;
    offset = 0;
  }
}

// Crosses off the multiples of one wheel class's prime in the segment that starts at byte
// `first`, from where its walk stands down to the segment's start or its square.
template <std::size_t c>
void cross_off_class(sieving_prime& sp, std::int32_t first, std::uint8_t* segment) {
  constexpr auto masks = crossing_masks[c];
  constexpr auto carry = wheel_carry[c];
  const auto p = static_cast<std::int32_t>(sp.prime);
  const std::int32_t a = p / 30;
  const std::array<std::int32_t, 8> offset = {
      a * 1 + carry[0],  a * 7 + carry[1],  a * 11 + carry[2], a * 13 + carry[3],
      a * 17 + carry[4], a * 19 + carry[5], a * 23 + carry[6], a * 29 + carry[7]};
  const std::int32_t stop = std::max(sp.square_byte - first, 0);
  std::int32_t turn = sp.turn_byte - first;
  std::size_t left = sp.residues_left;
  // The rest of the turn the walk stands in; it may reach below the segment.
  for (; left > 0; --left) {
    if (turn + offset[left - 1] < stop) {
      sp.turn_byte = turn + first;
      sp.residues_left = static_cast<std::uint8_t>(left);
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
  for (left = wheel.size(); left > 1 && turn + offset[left - 1] >= stop; --left) {
    segment[turn + offset[left - 1]] &= masks[left - 1];
  }
  sp.turn_byte = turn + first;
  sp.residues_left = static_cast<std::uint8_t>(left);
}

void cross_off(sieving_prime& sp, std::int32_t first, std::uint8_t* segment) {
  switch (sp.wheel_class) {
    case 0:
      return cross_off_class<0>(sp, first, segment);
    case 1:
      return cross_off_class<1>(sp, first, segment);
    case 2:
      return cross_off_class<2>(sp, first, segment);
    case 3:
      return cross_off_class<3>(sp, first, segment);
    case 4:
      return cross_off_class<4>(sp, first, segment);
    case 5:
      return cross_off_class<5>(sp, first, segment);
    case 6:
      return cross_off_class<6>(sp, first, segment);
    default:
      return cross_off_class<7>(sp, first, segment);
  }
}

// Sieves the bytes [start, start + length) into `segment` with the sieving primes, the first
// `small_count` of which cross off in L1-sized blocks.
void sieve_segment(std::uint32_t start, std::uint32_t length, std::uint8_t* segment,
                   std::span<sieving_prime> primes, std::size_t small_count) {
  std::memset(segment, 0xFF, length);
  for_each_presieve_pattern(
      [&](const auto& pattern) { and_pattern(pattern.bytes, start, segment, length); });
  if (start == 0) {
    // The patterns cleared the presieved primes themselves, and 1 is not prime.
    for_each_presieve_pattern([&](const auto& pattern) {
      for (const std::uint32_t p : pattern.primes) {
        segment[p / 30] |= static_cast<std::uint8_t>(1U << wheel_bit(p % 30));
      }
    });
    segment[0] &= static_cast<std::uint8_t>(~1U);
  }
  // Each prime's walk goes downward, so the blocks are taken from the top.
  for (std::uint32_t block = length; block > 0;) {
    block = block > block_bytes ? block - block_bytes : 0;
    const auto first = static_cast<std::int32_t>(start + block);
    for (auto& sp : primes.first(small_count)) {
      cross_off(sp, first, segment + block);
    }
  }
  const auto first = static_cast<std::int32_t>(start);
  for (auto& sp : primes.subspan(small_count)) {
    cross_off(sp, first, segment);
  }
}

// Clears the bits of the segment's numbers that lie outside [low, high]; only the bytes at the
// window's two ends hold any.
void clip_segment(std::uint32_t start, std::uint32_t length, std::uint32_t low, std::uint32_t high,
                  std::uint8_t* segment) {
  const auto clip_byte = [&](std::uint32_t b) {
    for (unsigned k = 0; k < 8; ++k) {
      const std::uint64_t n = 30ULL * b + wheel[k];
      if (n < low || n > high) {
        segment[b - start] &= static_cast<std::uint8_t>(~(1U << k));
      }
    }
  };
  const std::uint32_t end = start + length;
  for (std::uint32_t b = std::max(start, high / 30); b < end; ++b) {
    clip_byte(b);
  }
  for (std::uint32_t b = start; b < end && b <= low / 30; ++b) {
    clip_byte(b);
  }
}

// The 64-bit word at `bytes`, its first byte lowest.
std::uint64_t load_word(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Reads the sieved segment's 64-bit words from the top down, from word `words_left` - 1, while
// `room` holds a whole word's primes (64): writes their primes to `out`, largest first, and
// returns how many; `words_left` is left at the words still unread. `first_byte` is the
// segment's first byte of the wheel.
[[gnu::always_inline]] inline std::size_t read_words_inline(const std::uint8_t* segment,
                                                            std::uint32_t first_byte,
                                                            std::uint32_t& words_left,
                                                            std::uint32_t* out, std::size_t room) {
  constexpr std::size_t word_bits = 64;
  std::size_t count = 0;
  std::uint32_t word = words_left;
  for (; word > 0 && count + word_bits <= room; --word) {
    std::uint64_t bits = load_word(segment + std::size_t{8} * (word - 1));
    // Lowest bit first (cheap to find and clear), written from the word's last slot backwards,
    // so that the batch still runs largest first.
    const std::uint32_t base = 30 * (first_byte + 8 * (word - 1));
    const int primes = std::popcount(bits);
    for (int i = primes - 1; i >= 0; --i) {
      out[count + static_cast<std::size_t>(i)] =
          base + word_bit_values[static_cast<std::size_t>(std::countr_zero(bits))];
      bits &= bits - 1;
    }
    count += static_cast<std::size_t>(primes);
  }
  words_left = word;
  return count;
}

// The reader for any processor: std::popcount and std::countr_zero in the instructions that the
// build targets (on a baseline x86-64, popcount is a call into the compiler's library).
std::size_t read_words_portable(const std::uint8_t* segment, std::uint32_t first_byte,
                                std::uint32_t& words_left, std::uint32_t* out, std::size_t room) {
  return read_words_inline(segment, first_byte, words_left, out, room);
}

using words_reader = std::size_t (*)(const std::uint8_t*, std::uint32_t, std::uint32_t&,
                                     std::uint32_t*, std::size_t);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with POPCNT, TZCNT and BLSR, which nearly every x86-64 processor since 2013 has:
// the one choice of instruction set that pays (the default build comes within 1-2% of one for
// the build machine's own processor, from about 11% without it).
[[gnu::target("popcnt,bmi")]] std::size_t read_words_popcnt(const std::uint8_t* segment,
                                                            std::uint32_t first_byte,
                                                            std::uint32_t& words_left,
                                                            std::uint32_t* out, std::size_t room) {
  return read_words_inline(segment, first_byte, words_left, out, room);
}

words_reader fastest_words_reader() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") ? read_words_popcnt
                                                                           : read_words_portable;
}
#else
words_reader fastest_words_reader() noexcept { return read_words_portable; }
#endif

// Chosen once, when the program starts, for the processor it runs on.
const words_reader read_words = fastest_words_reader();

}  // namespace

// Fills primes_ with the primes from first_sieving_prime to `limit`, each set to cross off its
// multiples downward from the byte end_byte_ (exclusive). The work is that of the range: only
// the odd numbers up to `limit` are sieved.
void descending_primes::collect_sieving_primes(std::uint32_t limit) {
  // A plain sieve of the odd numbers up to limit; index i stands for 2 * i + 1.
  std::fill_n(composite_.begin(), limit / 2 + 1, false);
  for (std::uint32_t p = 3; p * p <= limit; p += 2) {
    if (!composite_[p / 2]) {
      for (std::uint32_t m = p * p; m <= limit; m += 2 * p) {
        composite_[m / 2] = true;
      }
    }
  }
  prime_count_ = 0;
  small_prime_count_ = 0;
  const std::uint64_t end_number = 30ULL * end_byte_;
  for (std::uint32_t p = first_sieving_prime; p <= limit; p += 2) {
    if (composite_[p / 2]) {
      continue;
    }
    if (p <= small_prime_limit) {
      small_prime_count_ = prime_count_ + 1;
    }
    sieving_prime& sp = primes_[prime_count_++];
    sp.prime = p;
    sp.square_byte = static_cast<std::int32_t>(std::uint64_t{p} * p / 30);
    sp.wheel_class = static_cast<std::uint8_t>(wheel_bit(p % 30));
    // Start at the largest multiple below the window: the largest cofactor q coprime to 30
    // with p * q < 30 * end_byte.
    const std::uint64_t q_max = (end_number - 1) / p;
    std::uint64_t k = q_max / 30;
    std::size_t left = wheel.size();
    while (left > 0 && wheel[left - 1] > q_max % 30) {
      --left;
    }
    if (left == 0) {
      --k;
      left = wheel.size();
    }
    sp.turn_byte = static_cast<std::int32_t>(k * p);
    sp.residues_left = static_cast<std::uint8_t>(left);
  }
}

void descending_primes::start(std::int32_t low, std::int32_t high) {
  low_ = static_cast<std::uint32_t>(std::max(low, 0));
  high_ = static_cast<std::uint32_t>(std::max(high, 0));
  words_left_ = 0;
  off_wheel_done_ = low > high;
  if (low > high || high < 7) {
    low_byte_ = end_byte_ = 0;  // nothing on the wheel to sieve
    return;
  }
  // The window of bytes to sieve, widened to whole 64-bit words; the numbers outside
  // [low, high] are cleared before the primes are read. high < 2^31 keeps 30 * end_byte_ and
  // every offset into it within 32 bits.
  low_byte_ = (low_ / 30) & ~7U;
  end_byte_ = (high_ / 30 + 8) & ~7U;
  collect_sieving_primes(integer_sqrt(high_));
}

void descending_primes::sieve_next_segment() {
  const std::uint32_t first =
      end_byte_ - low_byte_ > segment_bytes ? end_byte_ - segment_bytes : low_byte_;
  const std::uint32_t length = end_byte_ - first;
  sieve_segment(first, length, segment_.data(), std::span(primes_).first(prime_count_),
                small_prime_count_);
  clip_segment(first, length, low_, high_, segment_.data());
  segment_start_ = first;
  words_left_ = length / 8;
  end_byte_ = first;
}

std::span<const std::uint32_t> descending_primes::next() {
  std::size_t count = 0;
  for (;;) {
    if (words_left_ == 0) {
      if (end_byte_ <= low_byte_) {
        break;  // every segment has been read
      }
      sieve_next_segment();
    }
    count += read_words(segment_.data(), segment_start_, words_left_, batch_.data() + count,
                        batch_capacity - count);
    if (words_left_ > 0) {
      return {batch_.data(), count};  // the batch is full
    }
  }
  // 2, 3 and 5 are not on the wheel.
  if (!off_wheel_done_ && count + 3 <= batch_capacity) {
    for (const std::uint32_t p : {5U, 3U, 2U}) {
      if (p >= low_ && p <= high_) {
        batch_[count++] = p;
      }
    }
    off_wheel_done_ = true;
  }
  return {batch_.data(), count};
}

}  // namespace primelist
