#pragma once

// The reader of the answers: a buffered byte source with one byte of look-ahead, and the number
// and word readers of the dialogue over it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/output_buffer.hpp"
#include "contract/contract.hpp"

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

  // When the reader has no byte left and must ask `source`, which may wait for input, it first
  // flushes `flush_before_waiting` (when given): so that whatever the program asked is visible
  // while it waits for the answer, and no sooner.
  explicit input_reader(byte_source source, output_buffer* flush_before_waiting = nullptr)
      : source_(source), flush_before_waiting_(flush_before_waiting) {}

  // The next byte (0-255) without consuming it, or end_of_input.
  int peek() {
    if (position_ == filled_ && !refill()) {
      return end_of_input;
    }
    return static_cast<unsigned char>(buffer_[position_]);
  }
  // Consumes the byte that peek() returned; requires that peek() returned a byte, not
  // end_of_input.
  void advance() {
    PRIMELIST_ASSERT(position_ < filled_, "peek() returned a byte, not end_of_input");
    ++position_;
  }

 private:
  bool refill();

  byte_source source_;
  output_buffer* flush_before_waiting_;
  std::array<char, std::size_t{64} * 1024> buffer_;  // nothing reads it before it is filled
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

// Reads a decimal number as "%d" does: skips white space, takes an optional + or -, then every
// digit that follows. A value beyond the 32-bit range saturates to its nearer limit. Returns
// nothing when no digit came (a sign without digits is consumed all the same) or input ended;
// the first byte that cannot continue the number stays unread.
std::optional<std::int32_t> read_number(input_reader& in);

// Reads one word as "%s" does: skips white space, then consumes the run of other bytes, however
// long, and returns its first byte. Returns nothing when input ends before a word.
std::optional<char> read_word_initial(input_reader& in);

}  // namespace primelist
