#pragma once

// The output buffer: a fixed block in front of a byte sink, with the line end of the text it
// writes and a memory of a failed write.

#include <array>
#include <cstddef>
#include <string_view>

#include "contract/contract.hpp"

namespace primelist {

// Where output goes: writes all `size` bytes at `data`; returns false when it could not.
struct byte_sink {
  bool (*write)(void* context, const char* data, std::size_t size);
  void* context;
};

// Output gathered in large blocks and handed to the sink in whole pieces while it keeps coming
// (a file is then written in pieces of one size at offsets of that size), with the line end of
// the text it is written for. After the sink has failed once, everything is dropped and failed()
// stays true: the caller can stop producing and report the failure at the end.
class output_buffer {
 public:
  // What the sink is handed at a time while output keeps coming.
  static constexpr std::size_t piece = std::size_t{256} * 1024;
  // The most that reserve() makes room for: what a piece leaves over waits at the buffer's
  // front for the next one.
  static constexpr std::size_t most_reserved = piece / 2;

  // `line_end` is what a line end is written as: "\n", or "\r\n" for a Windows text (the two
  // the listing's writers take).
  explicit output_buffer(byte_sink sink, std::string_view line_end = "\n")
      : sink_(sink), line_end_(line_end) {
    PRIMELIST_ASSERT(line_end == "\n" || line_end == "\r\n");
  }

  [[nodiscard]] std::string_view line_end() const { return line_end_; }
  void write(std::string_view text);
  // Room for `size` bytes (at most most_reserved) at the end of what is buffered; hand the bytes
  // actually used to commit().
  char* reserve(std::size_t size) {
    PRIMELIST_ASSERT(size <= most_reserved);
    reserved_ = size;
    return buffer_.data() + used_;
  }
  // Adds the first `size` bytes of the room that the last reserve() gave to what is buffered;
  // requires that size is at most the room that reserve() gave. The room is then used up.
  void commit(std::size_t size);
  // Hands everything buffered to the sink; false once the sink has failed.
  bool flush();
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  // Hands the first piece to the sink and moves the rest to the front.
  void hand_piece();

  byte_sink sink_;
  std::string_view line_end_;
  // Left as it comes: no byte is read before it is written.
  std::array<char, piece + most_reserved> buffer_;
  std::size_t used_ = 0;      // below `piece` between calls
  std::size_t reserved_ = 0;  // the room the last reserve() gave, until commit() uses it
  bool failed_ = false;
};

}  // namespace primelist
