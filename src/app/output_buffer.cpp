// Output gathered in one large block and handed to the sink whole: few writes whatever the
// listing, and after a failed write nothing more, so that the dialogue can stop and report it.
#include "app/output_buffer.hpp"

#include <algorithm>
#include <cstring>

#include "contract/contract.hpp"

namespace primelist {

bool output_buffer::flush() {
  if (!failed_ && used_ > 0) {
    failed_ = !sink_.write(sink_.context, buffer_.data(), used_);
  }
  used_ = 0;
  return !failed_;
}

char* output_buffer::reserve(std::size_t size) {
  PRIMELIST_ASSERT(size <= capacity / 2);
  if (capacity - used_ < size) {
    flush();
  }
  return buffer_.data() + used_;
}

void output_buffer::write(std::string_view text) {
  while (!text.empty()) {
    if (used_ == capacity) {
      flush();
    }
    const std::size_t n = std::min(text.size(), capacity - used_);
    std::memcpy(buffer_.data() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
}

}  // namespace primelist
