// The sieve's last stage (internal to the sieve): a segment's bytes, read as 64-bit words, in
// the order that puts a word's largest number in its bit 0. The wheel keeps a word's largest
// numbers in its last byte, which a little-endian load puts highest: each word's bytes are
// reversed there, as a big-endian load would have them. One loop, built for each level: with
// SSSE3 and later the compiler reverses two, four or eight words with one byte shuffle, where the
// baseline takes a word at a time.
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

[[gnu::always_inline]] inline void swap_each(std::span<std::uint64_t> words) {
  for (std::uint64_t& w : words) {
    w = byte_swap(w);
  }
}

void swap_words_baseline(std::span<std::uint64_t> words) { swap_each(words); }

#if PRIMELIST_BUILDS_x86_64_v2
[[PRIMELIST_TARGET_x86_64_v2]] void swap_words_x86_64_v2(std::span<std::uint64_t> words) {
  swap_each(words);
}
#endif

#if PRIMELIST_BUILDS_x86_64_v3
[[PRIMELIST_TARGET_x86_64_v3]] void swap_words_x86_64_v3(std::span<std::uint64_t> words) {
  swap_each(words);
}
#endif

#if PRIMELIST_BUILDS_x86_64_v4
[[PRIMELIST_TARGET_x86_64_v4]] void swap_words_x86_64_v4(std::span<std::uint64_t> words) {
  swap_each(words);
}
#endif

constexpr cpu_build<words_swapper> swap_builds[] = {
    {cpu_level::baseline, swap_words_baseline},       // a word at a time
    PRIMELIST_BUILD(x86_64_v2, swap_words_x86_64_v2)  // two words a shuffle (SSSE3)
    PRIMELIST_BUILD(x86_64_v3, swap_words_x86_64_v3)  // four (AVX2)
    PRIMELIST_BUILD(x86_64_v4, swap_words_x86_64_v4)  // eight (AVX-512)
};

// Chosen once, when the program starts, for the processor it runs on.
const words_swapper chosen_swap_words = build_for(swap_builds, chosen_cpu_level());

}  // namespace

std::span<const cpu_build<words_swapper>> swap_words_builds() { return swap_builds; }

void swap_words(std::span<std::uint64_t> words) { chosen_swap_words(words); }

}  // namespace primelist::sieve
