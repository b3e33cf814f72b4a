// The key decoder: the bytes a terminal sends for one key press, to the key's code.
#include "console/key_decoder.hpp"

namespace primelist {
namespace {

// The code point of the UTF-8 character that starts with `lead`; a byte that is not a valid
// lead, or a sequence that breaks off, gives the lead byte itself.
int decode_utf8(int lead, const byte_reader& next_byte) {
  int extra = 0;
  int code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    code = lead & 0x07;
  } else {
    return lead;
  }
  for (; extra > 0; --extra) {
    const int byte = next_byte(byte_wait::briefly);
    if (byte < 0x80 || byte > 0xBF) {
      return lead;
    }
    code = (code << 6) | (byte & 0x3F);
  }
  return code;
}

// Consumes the rest of a control sequence whose parameter bytes (0x30-0x3F) and intermediate
// bytes (0x20-0x2F) begin with `byte`, up to and including its final byte (0x40-0x7E, the first
// byte outside those ranges).
void skip_sequence(int byte, const byte_reader& next_byte) {
  while (byte >= 0x20 && byte <= 0x3F) {
    byte = next_byte(byte_wait::briefly);
  }
}

// The rest of a key whose bytes began with ESC and `introducer`, '[' (CSI) or 'O' (SS3).
int decode_sequence(int introducer, const byte_reader& next_byte) {
  const int byte = next_byte(byte_wait::briefly);
  if (byte < 0) {
    return introducer;  // Alt with [ or O
  }
  if (introducer == '[' && byte == '[') {
    next_byte(byte_wait::briefly);  // the Linux console's F1 to F5: ESC [ [ A to E
    return special_key;
  }
  if (introducer == '[' && byte == 'M') {
    // An X10 mouse report (ESC [ M, then the button and two coordinates), which a terminal sends
    // when a program before this one left mouse reporting on.
    for (int i = 0; i < 3; ++i) {
      next_byte(byte_wait::briefly);
    }
    return special_key;
  }
  // CSI: arrows, Home, End, F5 and up; SS3: F1 to F4 (ESC O P to S); either with modifiers
  // (ESC [ 1 ; 5 A, ESC O 2 P).
  skip_sequence(byte, next_byte);
  return special_key;
}

// A key whose bytes began with ESC.
int decode_escape(const byte_reader& next_byte) {
  const int second = next_byte(byte_wait::briefly);
  if (second < 0) {
    return escape_key;  // Escape pressed alone
  }
  if (second == escape_key) {
    // Alt with Escape, or with a key whose own sequence follows (Alt+Up: ESC ESC [ A).
    const int third = next_byte(byte_wait::briefly);
    if (third == '[' || third == 'O') {
      return decode_sequence(third, next_byte) == special_key ? special_key : escape_key;
    }
    return escape_key;
  }
  if (second == '[' || second == 'O') {
    return decode_sequence(second, next_byte);
  }
  return decode_utf8(second, next_byte);  // Alt with a key gives that key's character
}

}  // namespace

int decode_key(byte_reader next_byte) {
  const int first = next_byte(byte_wait::forever);
  if (first < 0) {
    return input_ended;
  }
  if (first == escape_key) {
    return decode_escape(next_byte);
  }
  return decode_utf8(first, next_byte);
}

}  // namespace primelist
