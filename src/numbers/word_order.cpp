// The sieve's last stage (internal to the sieve): a segment's bytes, read as 64-bit words, in
// the order that puts a word's largest number in its bit 0. The wheel keeps a word's largest
// numbers in its last byte, which a little-endian load puts highest: each word's bytes are
// reversed there, as a big-endian load would have them.
#include "numbers/word_order.hpp"

namespace primelist::sieve {
namespace {

// The bytes of `w` in reverse order (compilers make this one instruction).
constexpr std::uint64_t byte_swap(std::uint64_t w) {
  std::uint64_t swapped = 0;
  for (int k = 0; k < 8; ++k) {
    swapped |= ((w >> (8 * k)) & 0xFF) << (8 * (7 - k));
  }
  return swapped;
}

}  // namespace

void swap_words(std::span<std::uint64_t> words) {
  for (std::uint64_t& w : words) {
    w = byte_swap(w);
  }
}

}  // namespace primelist::sieve
