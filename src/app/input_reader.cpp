// Standard input read through a buffer of its own, with the "%d" and "%s" rules made exact: a
// number saturates instead of overflowing, and a word of any length costs constant memory, since
// only its first byte is kept.
#include "app/input_reader.hpp"

#include <algorithm>
#include <limits>

namespace primelist {

bool input_reader::refill() {
  if (ended_) {
    return false;
  }
  if (flush_before_waiting_ != nullptr) {
    flush_before_waiting_->flush();
  }
  position_ = 0;
  filled_ = source_.read(source_.context, buffer_.data(), buffer_.size());
  ended_ = filled_ == 0;
  return !ended_;
}

namespace {

// White space as the C locale has it: space, \t, \n, \v, \f and \r.
constexpr bool is_white_space(int byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

void skip_white_space(input_reader& in) {
  while (is_white_space(in.peek())) {
    in.advance();
  }
}

constexpr bool is_digit(int byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

std::optional<std::int32_t> read_number(input_reader& in) {
  skip_white_space(in);
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.peek() == '-';
    in.advance();
  }
  if (!is_digit(in.peek())) {
    return std::nullopt;
  }
  // The magnitude is gathered in 64 bits and held at 2^31 once it gets there, so that a number
  // of any length saturates without overflow while all its digits are consumed.
  constexpr std::int64_t cap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  while (is_digit(in.peek())) {
    magnitude = std::min(magnitude * 10 + (in.peek() - '0'), cap);
    in.advance();
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::optional<char> read_word_initial(input_reader& in) {
  skip_white_space(in);
  const int first = in.peek();
  if (first == input_reader::end_of_input) {
    return std::nullopt;
  }
  for (int byte = first; byte != input_reader::end_of_input && !is_white_space(byte);
       byte = in.peek()) {
    in.advance();
  }
  return static_cast<char>(first);
}

}  // namespace primelist
