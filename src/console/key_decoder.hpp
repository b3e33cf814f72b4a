#pragma once

// The key decoder: the bytes a terminal sends for one key press, to its key code (pure: its
// bytes come from a reader it is given, so tables test it on every platform).

#include "console/key_codes.hpp"

namespace primelist {

// How long the decoder will wait for a byte: the first byte of a key press may take as long as
// the user likes; the rest of a key's sequence follows it soon (the byte source says how soon,
// allowing for a slow link) or not at all.
enum class byte_wait { forever, briefly };

// Where the decoder's bytes come from: the next byte (0-255), or no_byte after a brief wait in
// vain, or input_ended.
struct byte_reader {
  int (*read)(void* context, byte_wait wait);
  void* context;

  int operator()(byte_wait wait) const { return read(context, wait); }
};

// Decodes one key press from the bytes of `next_byte`, taking every byte of its sequence: a
// character's code (a UTF-8 character's code point), escape_key for Escape alone, special_key
// for a navigation, editing or function key (also with modifiers, and a mouse report), and
// input_ended when input ends before a key.
int decode_key(byte_reader next_byte);

}  // namespace primelist
