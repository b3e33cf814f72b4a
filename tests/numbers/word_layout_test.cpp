// The sieve's word layout: which number each bit stands for, and the walk over a stretch's set
// bits, largest first, across empty words.
#include "numbers/word_layout.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace primelist {
namespace {

// The numbers coprime to 30 in [low, high), largest first.
std::vector<std::uint32_t> coprime_to_30(std::uint32_t low, std::uint32_t high) {
  std::vector<std::uint32_t> values;
  for (std::uint32_t v = high; v-- > low;) {
    if (v % 2 != 0 && v % 3 != 0 && v % 5 != 0) {
      values.push_back(v);
    }
  }
  return values;
}

TEST(WordLayout, EveryNumberCoprimeTo30OfAWordHasABitOfItsOwnTheLargestBit0) {
  const std::vector<std::uint32_t> numbers = coprime_to_30(0, numbers_per_word);
  ASSERT_EQ(numbers.size(), word_bits);
  for (std::size_t b = 0; b < word_bits; ++b) {
    EXPECT_EQ(word_offsets[b], numbers[b]) << "bit " << b;
    EXPECT_EQ(word_bit_of(numbers[b]), b) << numbers[b];
  }
  for (const std::uint32_t off_wheel : {0U, 2U, 3U, 5U, 25U, 235U, numbers_per_word}) {
    EXPECT_EQ(word_bit_of(off_wheel), word_bits) << off_wheel;
  }
}

TEST(WordLayout, TheNumbersOfAStretchComeOutLargestFirstOverEmptyWords) {
  constexpr std::uint32_t word = numbers_per_word;
  struct stretch_case {
    const char* name;
    std::size_t words;
    std::vector<std::uint32_t> numbers;  // above the first number, largest first
  };
  const stretch_case cases[] = {
      {"no words", 0, {}},
      {"empty words only", 3, {}},
      {"a word's largest and smallest", 1, {word - 1, 1}},
      {"empty words at both ends and between", 7, {4 * word + 173, 4 * word + 7, word + 131}},
      {"the last word only", 4, {4 * word - 1}},
      {"the first word only", 4, {1}},
      {"two full words", 2, coprime_to_30(0, 2 * word)},
  };
  // From the first word, and from the last words that the largest query reads.
  for (const std::uint32_t first : {0U, 2147483647U / word * word - 8 * word}) {
    for (const auto& sc : cases) {
      std::vector<std::uint64_t> words(sc.words);
      std::vector<std::uint32_t> expected;
      for (const std::uint32_t n : sc.numbers) {
        words[n / word] |= std::uint64_t{1} << word_bit_of(n % word);
        expected.push_back(first + n);
      }
      const sieved_words stretch{first, words};
      std::vector<std::uint32_t> seen;
      for (const std::uint32_t n : set_numbers(stretch)) {
        seen.push_back(n);
      }
      EXPECT_EQ(seen, expected) << sc.name << ", from " << first;
      for (std::size_t w = 0; w < sc.words; ++w) {
        EXPECT_EQ(stretch.part(w, sc.words - w).first_number, first + word * w) << sc.name;
      }
    }
  }
}

}  // namespace
}  // namespace primelist
