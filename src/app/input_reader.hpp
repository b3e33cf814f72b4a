#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace primelist {

// Where input comes from: fills up to `capacity` bytes at `buffer` and returns how many it
// filled; 0 means the end of input (an error counts as the end).
struct byte_source {
  std::size_t (*read)(void* context, char* buffer, std::size_t capacity);
  void* context;
};

// A buffered reader with one byte of look-ahead. Once the source has reported its end, the
// reader stays at the end and never asks it again.
class input_reader {
 public:
  static constexpr int end_of_input = -1;

  explicit input_reader(byte_source source) : source_(source) {}

  // The next byte (0-255) without consuming it, or end_of_input.
  int peek() {
    if (position_ == filled_ && !refill()) {
      return end_of_input;
    }
    return static_cast<unsigned char>(buffer_[position_]);
  }
  // Consumes the byte that peek() returned; requires that it was not end_of_input.
  void advance() { ++position_; }

 private:
  bool refill();

  byte_source source_;
  std::array<char, std::size_t{64} * 1024> buffer_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

// White space as the C locale has it: space, \t, \n, \v, \f and \r.
constexpr bool is_white_space(int byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Reads a decimal number as "%d" does: skips white space, takes an optional + or -, then every
// digit that follows. A value beyond the 32-bit range saturates to its nearer limit. Returns
// nothing when no digit came (a sign without digits is consumed all the same) or input ended;
// the first byte that cannot continue the number stays unread.
std::optional<std::int32_t> read_number(input_reader& in);

// Reads one word as "%s" does: skips white space, then consumes the run of other bytes, however
// long, and returns its first byte. Returns nothing when input ends before a word.
std::optional<char> read_word_initial(input_reader& in);

}  // namespace primelist
