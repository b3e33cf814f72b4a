// The output buffer hands its sink whole pieces while output keeps coming, whatever the sizes it
// is given text in, and the rest when flushed; the bytes arrive as they were written.
#include "app/output_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace primelist {
namespace {

// Keeps what it is handed, and the size of each write.
struct recording_sink {
  std::string text;
  std::vector<std::size_t> writes;

  static bool write(void* self, const char* data, std::size_t size) {
    auto& s = *static_cast<recording_sink*>(self);
    s.text.append(data, size);
    s.writes.push_back(size);
    return true;
  }
  byte_sink sink() { return {write, this}; }
};

// Text of `size` bytes that shows where each byte came from.
std::string numbered(std::size_t size) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>('a' + i % 23);
  }
  return text;
}

TEST(OutputBuffer, HandsTheSinkWholePiecesThenTheRestWhenFlushed) {
  struct way {
    const char* name;
    std::size_t chunk;  // bytes given at a time
    bool reserved;      // through reserve() and commit(), else write()
  };
  const way ways[] = {
      {"a byte at a time", 1, false},
      {"texts of 1,000 bytes", 1000, false},
      {"texts larger than a piece", output_buffer::piece + 12345, false},
      {"reserved 16 KB at a time, as the listing's chunks", 16 * 1024 + 7, true},
      {"reserved as much as it may", output_buffer::most_reserved, true},
  };
  const std::string expected = numbered(3 * output_buffer::piece + 54321);
  for (const way& w : ways) {
    recording_sink sink;
    const auto out = std::make_unique<output_buffer>(sink.sink());
    for (std::size_t at = 0; at < expected.size(); at += w.chunk) {
      const std::size_t n = std::min(w.chunk, expected.size() - at);
      if (w.reserved) {
        char* const room = out->reserve(w.chunk);
        std::copy_n(expected.data() + at, n, room);
        out->commit(n);
      } else {
        out->write(std::string_view(expected).substr(at, n));
      }
    }
    EXPECT_EQ(sink.writes, std::vector<std::size_t>(3, output_buffer::piece)) << w.name;
    EXPECT_TRUE(out->flush()) << w.name;
    EXPECT_EQ(sink.writes.back(), 54321U) << w.name;
    EXPECT_TRUE(sink.text == expected) << w.name << ": the bytes differ";
  }
}

}  // namespace
}  // namespace primelist
