// The sieve's cursor: walks the range's window of the wheel from the top down, a segment at a
// time (presieve, then crossing off), clears what lies outside the range at its two ends, and
// puts each segment's words in the order of word_layout.hpp. Walking down lets the listing,
// largest first, be written from each segment as soon as it is sieved, in memory fixed whatever
// the range; a segment is sized to stay in the core's L2 cache.
#include "numbers/descending_primes.hpp"

#include <algorithm>

#include "numbers/presieve.hpp"
#include "numbers/wheel.hpp"
#include "numbers/word_order.hpp"

namespace primelist {
namespace {

using sieve::wheel;

static_assert(descending_primes::segment_bytes % 8 == 0, "a segment is whole 64-bit words");

// The bits of a byte whose numbers 30 * b + wheel[k] have a residue wheel[k] <= r.
constexpr std::uint8_t bits_up_to(std::uint32_t r) {
  unsigned bits = 0;
  for (std::size_t k = 0; k < wheel.size(); ++k) {
    bits |= wheel[k] <= r ? sieve::wheel_bit(k) : 0U;
  }
  return static_cast<std::uint8_t>(bits);
}

constexpr std::array<std::uint8_t, 31> bits_up_to_residue = [] {
  std::array<std::uint8_t, 31> table{};
  for (std::uint32_t r = 0; r <= 30; ++r) {
    table[r] = bits_up_to(r);
  }
  return table;
}();

// Clears the bits of the numbers outside [low, high] in the bytes [first, first + length) at
// `bytes`; only the bytes at the window's two ends hold any.
void clip(std::uint32_t first, std::uint32_t length, std::uint32_t low, std::uint32_t high,
          std::uint8_t* bytes) {
  const std::uint32_t end = first + length;
  // Above high: its own byte keeps the residues up to high's, the bytes above keep nothing.
  const std::uint32_t high_byte = high / 30;
  const std::uint8_t high_keeps = bits_up_to_residue[high % 30];
  for (std::uint32_t b = std::max(first, high_byte); b < end; ++b) {
    bytes[b - first] &= b == high_byte ? high_keeps : std::uint8_t{0};
  }
  // Below low: its own byte keeps the residues from low's up, the bytes below keep nothing.
  const std::uint32_t low_byte = low / 30;
  const auto low_keeps =
      static_cast<std::uint8_t>(~bits_up_to_residue[low % 30 == 0 ? 0 : low % 30 - 1]);
  for (std::uint32_t b = first; b < end && b <= low_byte; ++b) {
    bytes[b - first] &= b == low_byte ? low_keeps : std::uint8_t{0};
  }
}

}  // namespace

void descending_primes::start(std::int32_t low, std::int32_t high) {
  low_ = static_cast<std::uint32_t>(std::max(low, 0));
  high_ = static_cast<std::uint32_t>(std::max(high, 0));
  if (low > high || high_ < wheel[1]) {
    low_byte_ = end_byte_ = 0;  // nothing on the wheel to sieve (1 is not prime)
    return;
  }
  // The window of bytes to sieve, widened to whole 64-bit words. high < 2^31 keeps 30 * end_byte_
  // and every offset into it within 32 bits.
  low_byte_ = (low_ / 30) & ~7U;
  end_byte_ = (high_ / 30 + 8) & ~7U;
  window_end_byte_ = end_byte_;
  sieve::collect_sieving_primes(high_, low_byte_, end_byte_, sieving_);
}

sieved_words descending_primes::next_segment() {
  if (end_byte_ <= low_byte_) {
    return {};
  }
  const std::uint32_t first =
      end_byte_ - low_byte_ > segment_bytes ? end_byte_ - segment_bytes : low_byte_;
  const std::uint32_t length = end_byte_ - first;
  // Where a whole segment starts, and where every segment ends.
  std::uint8_t* const bottom = reinterpret_cast<std::uint8_t*>(segment_.data()) + sieve::max_reach;
  std::uint8_t* const top = bottom + segment_bytes;
  std::uint8_t* const bytes = top - length;
  sieve::presieve(first, length, bytes);
  if (end_byte_ == window_end_byte_) {
    sieve::set_all_below(sieving_, bottom);
  } else {
    sieve::carry_below(sieving_, bottom, top);  // what the segment above crossed off in this one
  }
  sieve::cross_off(sieving_, first, length, bytes);
  clip(first, length, low_, high_, bytes);
  const std::span<std::uint64_t> words(reinterpret_cast<std::uint64_t*>(bytes), length / 8);
  if constexpr (std::endian::native == std::endian::little) {
    // A word's last byte (its largest numbers) becomes its lowest, as a big-endian load has it.
    sieve::swap_words(words);
  }
  end_byte_ = first;
  return {numbers_per_byte * first, words};
}

}  // namespace primelist
