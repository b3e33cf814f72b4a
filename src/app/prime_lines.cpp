#include "app/prime_lines.hpp"

#include <array>
#include <cstring>

namespace primelist {
namespace {

// "00" to "99", two bytes each.
constexpr auto digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// "0000" to "9999", four bytes each, for the last four digits of a line.
constexpr auto digit_quads = [] {
  std::array<std::array<char, 4>, 10000> quads{};
  std::size_t i = 0;
  for (auto& quad : quads) {
    quad[0] = static_cast<char>('0' + i / 1000);
    quad[1] = static_cast<char>('0' + i / 100 % 10);
    quad[2] = static_cast<char>('0' + i / 10 % 10);
    quad[3] = static_cast<char>('0' + i % 10);
    ++i;
  }
  return quads;
}();

// Writes the `width` low decimal digits of `value`, zero-padded, ending at `end`.
void write_digits(std::uint32_t value, int width, char* end) {
  for (; width >= 2; width -= 2) {
    end -= 2;
    std::memcpy(end, &digit_pairs[std::size_t{2} * (value % 100)], 2);
    value /= 100;
  }
  if (width == 1) {
    *--end = static_cast<char>('0' + value % 10);
  }
}

}  // namespace

char* write_prime_lines(std::span<const std::uint32_t> values, int digits, char* out) {
  const auto line = static_cast<std::size_t>(digits) + 1;
  if (digits <= 4) {
    for (const std::uint32_t value : values) {
      out[0] = '\n';
      write_digits(value, digits, out + line);
      out += line;
    }
    return out;
  }
  // Primes come close together, so consecutive values mostly share all but their last four
  // digits: that head ("\n" and up to six digits) is formatted once, kept as one 8-byte word,
  // and stored whole; only the last four digits are formatted for each value.
  constexpr std::uint32_t tail_scale = 10000;
  const auto head_bytes = static_cast<std::size_t>(digits) - 3;
  std::uint64_t head = 0;
  // The head's value times tail_scale. Starting at 0 makes the first value, which is at least
  // tail_scale, form its head.
  std::uint32_t head_base = 0;
  for (const std::uint32_t value : values) {
    std::uint32_t tail = value - head_base;  // wraps around when value is below head_base
    if (tail >= tail_scale) {
      const std::uint32_t high = value / tail_scale;
      std::array<char, 8> text{};
      text[0] = '\n';
      write_digits(high, digits - 4, text.data() + head_bytes);
      std::memcpy(&head, text.data(), sizeof head);
      head_base = high * tail_scale;
      tail = value - head_base;
    }
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + head_bytes, digit_quads[tail].data(), 4);
    out += line;
  }
  return out;
}

}  // namespace primelist
