// Output gathered in one large block and handed to the sink in whole pieces of one size, what
// is left over carried to the front for the next: few writes whatever the listing, each of a
// whole piece at an offset of whole pieces, as file systems write best; and after a failed
// write nothing more, so that the dialogue can stop and report it.
#include "app/output_buffer.hpp"

#include <algorithm>
#include <cstring>

namespace primelist {

void output_buffer::hand_piece() {
  if (!failed_) {
    failed_ = !sink_.write(sink_.context, buffer_.data(), piece);
  }
  if (failed_) {
    used_ = 0;  // dropped, as everything after a failed write
    return;
  }
  std::memmove(buffer_.data(), buffer_.data() + piece, used_ - piece);
  used_ -= piece;
}

void output_buffer::commit(std::size_t size) {
  PRIMELIST_ASSERT(size <= reserved_, "size is at most the room that reserve() gave");
  reserved_ = 0;
  used_ += size;
  if (used_ >= piece) {
    hand_piece();
  }
}

bool output_buffer::flush() {
  if (!failed_ && used_ > 0) {
    failed_ = !sink_.write(sink_.context, buffer_.data(), used_);
  }
  used_ = 0;
  return !failed_;
}

void output_buffer::write(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), piece - used_);
    std::memcpy(buffer_.data() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
    if (used_ == piece) {
      hand_piece();
    }
  }
}

}  // namespace primelist
