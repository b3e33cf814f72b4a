#pragma once

// In-memory input and output for tests of the reader and the dialogue.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/input_reader.hpp"
#include "app/output_buffer.hpp"

namespace primelist::testing {

// Hands out `text` in pieces of at most `piece` bytes, to exercise refills mid-token.
struct text_source {
  std::string text;
  std::size_t piece = 1 << 20;
  std::size_t position = 0;

  static std::size_t read(void* self, char* buffer, std::size_t capacity) {
    auto& s = *static_cast<text_source*>(self);
    const std::size_t n = std::min({capacity, s.piece, s.text.size() - s.position});
    std::copy_n(s.text.data() + s.position, n, buffer);
    s.position += n;
    return n;
  }
  byte_source source() { return {read, this}; }
};

// Keeps what is written, up to `limit` bytes: past that it throws, so that a dialogue that never
// ends fails its test at once instead of filling memory.
struct text_sink {
  std::string text;
  bool full = false;  // fails every write, as a full disk would
  // Fails only the write of this number (counted from 1), as a disk that is full for a moment.
  int failing_write = 0;
  std::size_t limit = std::size_t{16} << 20;
  int writes = 0;

  static bool write(void* self, const char* data, std::size_t size) {
    auto& s = *static_cast<text_sink*>(self);
    if (s.full || ++s.writes == s.failing_write) {
      return false;
    }
    if (size > s.limit - s.text.size()) {
      throw std::length_error("the in-memory output passed its limit: is the dialogue looping?");
    }
    s.text.append(data, size);
    return true;
  }
  byte_sink sink() { return {write, this}; }
};

}  // namespace primelist::testing
