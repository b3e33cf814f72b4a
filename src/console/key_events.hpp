#pragma once

// Key codes from console key events, as a Windows console delivers them: one record per key
// press and per release, with the key's virtual-key code and the character it yields (UTF-16).

#include <cstdint>

#include "console/key_codes.hpp"

namespace primelist {

// One console event, reduced to what decides the key code.
struct key_event {
  bool is_key = true;             // false: a mouse, focus, menu or buffer-size event
  bool key_down = true;           // false: a release
  std::uint16_t virtual_key = 0;  // VK_... code
  char16_t character = 0;         // what the key yields; 0 for none
};

// Where the decoder's events come from: the next event, or false when there is none to be had
// (the console is gone, or reading failed).
struct key_event_reader {
  bool (*read)(void* context, key_event& event);
  void* context;

  bool operator()(key_event& event) const { return read(context, event); }
};

// Reads events until a key press that yields a code, and returns it: the character a key
// yields (a surrogate pair gives its one code point; with AltGr, the character it produces),
// special_key for a navigation, editing or function key (arrows, Home, End, Page Up, Page Down,
// Insert, Delete, F1 to F12); it skips releases, events that are not key events, and keys that
// yield no code (Shift, Ctrl, Alt, Caps Lock, Num Lock, the Windows keys, pressed alone).
// input_ended when the events end first.
int decode_key_events(key_event_reader next_event);

}  // namespace primelist
