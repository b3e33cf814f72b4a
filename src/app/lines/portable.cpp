// The listing's lines one at a time (internal to the formatter): those of up to four digits,
// which have no head to share (1229 primes at most), and the few that come as numbers rather
// than in the sieve's words. Built once, for the baseline: they are never many.
#include "app/lines/portable.hpp"

#include <cstring>

namespace primelist::lines {
namespace {

// One line, for a value whose head is `h`'s: `tail` is the value less the head's number.
char* store_line(const shape& s, const head& h, std::uint32_t tail, char* out) {
  std::memcpy(out, &h.bytes, sizeof h.bytes);
  std::memcpy(out + s.head_size, digit_quads[tail].data(), 4);
  return out + s.line_size;
}

// A line of up to four digits: the line end and the number's digits, the last of its entry in
// the 4-digit table.
char* store_short_line(const shape& s, std::uint32_t value, char* out) {
  const auto width = static_cast<std::size_t>(s.digits);
  std::memcpy(out, s.line_end.data(), s.line_end.size());
  std::memcpy(out + s.line_end.size(), digit_quads[value].data() + 4 - width, width);
  return out + s.line_size;
}

}  // namespace

char* store_line_of(const shape& s, head& h, std::uint32_t value, char* out) {
  if (s.digits <= 4) {
    return store_short_line(s, value, out);
  }
  std::uint32_t tail = value - h.base;  // wraps around when value is below the head
  if (tail >= tail_scale) {
    form_head(s, value, h);
    tail = value - h.base;
  }
  return store_line(s, h, tail, out);
}

char* store_words_one_at_a_time(const shape& s, head& h, sieved_words words, char* out) {
  for (const std::uint32_t prime : set_numbers(words)) {
    out = store_line_of(s, h, prime, out);
  }
  return out;
}

}  // namespace primelist::lines
