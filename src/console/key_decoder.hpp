#pragma once

namespace primelist {

// What a byte source gives the decoder besides a byte (0-255).
constexpr int no_byte = -2;      // nothing came within the brief wait
constexpr int input_ended = -1;  // end of file, hang-up or a read error

// How long the decoder will wait for a byte: the first byte of a key press may take as long as
// the user likes; the rest of a key's sequence arrives at once or not at all.
enum class byte_wait { forever, briefly };

constexpr int escape_key = 27;
constexpr int special_key = 0;  // arrows, Home, End, Insert, Delete, Page Up/Down, F1 to F12

namespace key_decoder_detail {

// The code point of the UTF-8 character that starts with `lead`; a byte that is not a valid
// lead, or a sequence that breaks off, gives the lead byte itself.
template <typename NextByte>
int decode_utf8(int lead, NextByte& next_byte) {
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
template <typename NextByte>
void skip_sequence(int byte, NextByte& next_byte) {
  while (byte >= 0x20 && byte <= 0x3F) {
    byte = next_byte(byte_wait::briefly);
  }
}

// The rest of a key whose bytes began with ESC and `introducer`, '[' (CSI) or 'O' (SS3).
template <typename NextByte>
int decode_sequence(int introducer, NextByte& next_byte) {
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
template <typename NextByte>
int decode_escape(NextByte& next_byte) {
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

}  // namespace key_decoder_detail

// Decodes one key press from the bytes that next_byte(byte_wait) returns, taking every byte of
// its sequence: a character's code (a UTF-8 character's code point), escape_key for Escape
// alone, special_key for a navigation, editing or function key, input_ended when input ends
// before a key.
template <typename NextByte>
int decode_key(NextByte next_byte) {
  const int first = next_byte(byte_wait::forever);
  if (first < 0) {
    return input_ended;
  }
  if (first == escape_key) {
    return key_decoder_detail::decode_escape(next_byte);
  }
  return key_decoder_detail::decode_utf8(first, next_byte);
}

}  // namespace primelist
