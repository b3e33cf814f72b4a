#pragma once

// The layout of the sieve's words, and the one place that says which number a bit stands for:
// the sieve, the listing's formatter, the dialogue and the tests all read the words through it.
// A word is 8 bytes of the wheel of 30 (wheel.hpp), so it covers 240 numbers and keeps the 64 of
// them that are coprime to 30. Its bits run from its largest number down: bit 0 stands for the
// word's largest number, and bits 0 to 7 (its lowest byte) for its top 30 numbers. Read lowest
// bit first, a word's numbers come out largest first, each found and cleared in one instruction.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "numbers/wheel.hpp"

namespace primelist {

constexpr std::size_t word_bits = 64;
// The numbers that a byte of a word covers, and that a word covers.
constexpr std::uint32_t numbers_per_byte = 30;
constexpr std::uint32_t numbers_per_word = numbers_per_byte * word_bits / 8;

// The number each bit of a word stands for, above the word's first: the 8 numbers coprime to 30
// in each 30 (1, 7, 11, 13, 17, 19, 23, 29), for the word's 8 times 30, from the top down.
constexpr std::array<std::uint8_t, word_bits> word_offsets = [] {
  std::array<std::uint8_t, word_bits> offsets{};
  for (std::size_t b = 0; b < word_bits; ++b) {
    offsets[b] =
        static_cast<std::uint8_t>(numbers_per_byte * (7 - b / 8) + sieve::wheel[7 - b % 8]);
  }
  return offsets;
}();

// The bit that stands for the number `offset` above a word's first; word_bits when none does
// (an offset that is not coprime to 30, or not below numbers_per_word).
constexpr std::size_t word_bit_of(std::uint32_t offset) {
  std::size_t b = 0;
  while (b < word_bits && word_offsets[b] != offset) {
    ++b;
  }
  return b;
}

// A stretch of the sieve's words: bit b of words[w] stands for the number
// first_number + numbers_per_word * w + word_offsets[b], and is set when that number is a prime
// of the range sieved. The words hold the larger numbers the later they come.
struct sieved_words {
  std::uint32_t first_number;  // a multiple of numbers_per_word
  std::span<const std::uint64_t> words;

  // The first number of words[w].
  [[nodiscard]] constexpr std::uint32_t word_first(std::size_t w) const {
    return first_number + numbers_per_word * static_cast<std::uint32_t>(w);
  }
  // The number that bit b of words[w] stands for.
  [[nodiscard]] constexpr std::uint32_t number_of(std::size_t w, std::size_t b) const {
    return word_first(w) + word_offsets[b];
  }
  // The words [from, from + count) as a stretch of their own.
  [[nodiscard]] constexpr sieved_words part(std::size_t from, std::size_t count) const {
    return {word_first(from), words.subspan(from, count)};
  }
};

// The numbers of the set bits of a stretch of words, largest first (from the last word down,
// each word's bits lowest first), as a range:
//
//   for (const std::uint32_t prime : set_numbers(segment)) { ... }
class set_numbers {
 public:
  explicit constexpr set_numbers(sieved_words stretch) : stretch_(stretch) {}

  class iterator {
   public:
    using iterator_concept = std::input_iterator_tag;
    using value_type = std::uint32_t;
    using difference_type = std::ptrdiff_t;

    constexpr iterator() = default;
    explicit constexpr iterator(sieved_words stretch)
        : stretch_(stretch), left_(stretch.words.size()) {
      settle();
    }
    constexpr std::uint32_t operator*() const {
      return base_ + word_offsets[static_cast<std::size_t>(std::countr_zero(bits_))];
    }
    constexpr iterator& operator++() {
      bits_ &= bits_ - 1;
      settle();
      return *this;
    }
    constexpr void operator++(int) { ++*this; }
    constexpr bool operator==(std::default_sentinel_t /*end*/) const { return bits_ == 0; }

   private:
    // Moves down to the next word with a set bit, unless the current one still has one.
    constexpr void settle() {
      while (bits_ == 0 && left_ > 0) {
        --left_;
        bits_ = stretch_.words[left_];
        base_ = stretch_.word_first(left_);
      }
    }

    sieved_words stretch_{};
    std::size_t left_ = 0;  // the words below the current one
    std::uint64_t bits_ = 0;
    std::uint32_t base_ = 0;
  };
  static_assert(std::input_iterator<iterator>);

  [[nodiscard]] constexpr iterator begin() const { return iterator(stretch_); }
  [[nodiscard]] static constexpr std::default_sentinel_t end() { return {}; }

 private:
  sieved_words stretch_;
};

}  // namespace primelist
