// Every build of the words' byte swap that this processor runs, held to each word's bytes
// reversed one by one, over spans of every length up to a few vectors' worth, at each word's
// alignment, with the words around them left as they were.
#include "numbers/word_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cpu/cpu_level.hpp"

namespace primelist::sieve {
namespace {

// The word whose bytes are those of `w` in reverse order, a byte at a time through memory.
std::uint64_t reversed(std::uint64_t w) {
  std::array<unsigned char, sizeof w> bytes{};
  std::memcpy(bytes.data(), &w, sizeof w);
  std::reverse(bytes.begin(), bytes.end());
  std::memcpy(&w, bytes.data(), sizeof w);
  return w;
}

TEST(SwapWordsBuilds, ReverseEachWordsBytesAndNoOthers) {
  constexpr std::size_t longest = 70;  // past 8 vectors of 8 words, with an odd tail
  constexpr std::size_t around = 8;
  std::vector<std::uint64_t> words(around + longest + around);
  std::uint64_t state = 0x9E3779B97F4A7C15;  // xorshift64: every byte of every word varies
  for (std::uint64_t& w : words) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    w = state;
  }
  for (const cpu_build<words_swapper>& build : swap_words_builds()) {
    if (build.level > running_cpu_level()) {
      continue;
    }
    for (std::size_t skew = 0; skew < around; ++skew) {
      for (std::size_t length = 0; length <= longest; ++length) {
        std::vector<std::uint64_t> got = words;
        std::vector<std::uint64_t> expected = words;
        std::transform(expected.begin() + static_cast<std::ptrdiff_t>(skew),
                       expected.begin() + static_cast<std::ptrdiff_t>(skew + length),
                       expected.begin() + static_cast<std::ptrdiff_t>(skew), reversed);
        build.function(std::span(got).subspan(skew, length));
        ASSERT_EQ(got, expected) << cpu_level_name(build.level) << " build, " << length
                                 << " words from word " << skew;
      }
    }
  }
}

}  // namespace
}  // namespace primelist::sieve
