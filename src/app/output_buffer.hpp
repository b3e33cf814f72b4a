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

// Output gathered in large blocks, with the line end of the text it is written for. After the
// sink has failed once, everything is dropped and failed() stays true: the caller can stop
// producing and report the failure at the end.
class output_buffer {
 public:
  static constexpr std::size_t capacity = std::size_t{256} * 1024;

  // `line_end` is what a line end is written as: "\n", or "\r\n" for a Windows text (the two
  // the listing's writers take).
  explicit output_buffer(byte_sink sink, std::string_view line_end = "\n")
      : sink_(sink), line_end_(line_end) {
    PRIMELIST_ASSERT(line_end == "\n" || line_end == "\r\n");
  }

  [[nodiscard]] std::string_view line_end() const { return line_end_; }
  void write(std::string_view text);
  // Room for `size` bytes (at most capacity / 2) at the end of the buffer, flushing first when
  // there is not enough; hand the bytes actually used to commit().
  char* reserve(std::size_t size);
  void commit(std::size_t size) { used_ += size; }
  // Hands everything buffered to the sink; false once the sink has failed.
  bool flush();
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  byte_sink sink_;
  std::string_view line_end_;
  std::array<char, capacity> buffer_;  // left as it comes: no byte is read before it is written
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace primelist
