#include "app/output_buffer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace primelist {

bool write_descriptor(void* fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(*static_cast<int*>(fd), data, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void widen_pipe(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
    constexpr int pipe_bytes = 1 << 20;  // the largest an unprivileged process may ask for
    ::fcntl(fd, F_SETPIPE_SZ, pipe_bytes);
  }
}

bool output_buffer::flush() {
  if (!failed_ && used_ > 0) {
    failed_ = !sink_.write(sink_.context, buffer_.data(), used_);
  }
  used_ = 0;
  return !failed_;
}

char* output_buffer::reserve(std::size_t size) {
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
