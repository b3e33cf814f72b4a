#include "app/prime_lines.hpp"

#include <array>
#include <cstring>

namespace primelist {
namespace {

// "00" to "99", two bytes each.
constexpr auto digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the `width` low decimal digits of `value`, zero-padded, ending at `end`.
void write_digits(std::uint32_t value, int width, char* end) {
  for (; width >= 2; width -= 2) {
    end -= 2;
    std::memcpy(end, &digit_pairs[2 * (value % 100)], 2);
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
  // digits: that head ("\n" and up to six digits) is formatted once and copied as 8 bytes, and
  // only the last four digits are formatted for each value.
  constexpr std::uint32_t tail_scale = 10000;
  const int head_digits = digits - 4;
  std::array<char, 8> head{};
  head[0] = '\n';
  std::uint32_t head_value = 0;
  bool head_ready = false;
  for (const std::uint32_t value : values) {
    const std::uint32_t high = value / tail_scale;
    const std::uint32_t tail = value - high * tail_scale;
    if (!head_ready || high != head_value) {
      write_digits(high, head_digits, head.data() + 1 + head_digits);
      head_value = high;
      head_ready = true;
    }
    std::memcpy(out, head.data(), head.size());
    char* const tail_out = out + 1 + head_digits;
    std::memcpy(tail_out, &digit_pairs[2 * (tail / 100)], 2);
    std::memcpy(tail_out + 2, &digit_pairs[2 * (tail % 100)], 2);
    out += line;
  }
  return out;
}

}  // namespace primelist
