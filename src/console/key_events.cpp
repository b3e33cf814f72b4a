// Key codes from console key events: the pure part of the Windows key wait.
#include "console/key_events.hpp"

namespace primelist {
namespace {

// Virtual-key codes, as the Windows headers name them.
constexpr std::uint16_t vk_prior = 0x21;  // Page Up, then Page Down, End, Home and the arrows
constexpr std::uint16_t vk_down = 0x28;
constexpr std::uint16_t vk_insert = 0x2D;
constexpr std::uint16_t vk_delete = 0x2E;
constexpr std::uint16_t vk_f1 = 0x70;
constexpr std::uint16_t vk_f12 = 0x7B;

constexpr int no_code = -2;  // an event that yields no key code

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code of one event, or no_code when it yields none.
int code_of(const key_event& e) {
  if (!e.is_key || !e.key_down) {
    return no_code;
  }
  if (e.character != 0) {
    return e.character;
  }
  const std::uint16_t vk = e.virtual_key;
  if ((vk >= vk_prior && vk <= vk_down) || vk == vk_insert || vk == vk_delete ||
      (vk >= vk_f1 && vk <= vk_f12)) {
    return special_key;
  }
  return no_code;  // Shift, Ctrl, Alt, Caps Lock, Num Lock, the Windows keys, ... alone
}

}  // namespace

int decode_key_events(key_event_reader next_event) {
  key_event e;
  while (next_event(e)) {
    const int code = code_of(e);
    if (code == no_code) {
      continue;
    }
    if (!is_high_surrogate(static_cast<char16_t>(code)) || code == special_key) {
      return code;
    }
    // The high half of a surrogate pair: the low half comes in the next key press. A half
    // without the other stands for itself.
    int low = no_code;
    while (low == no_code && next_event(e)) {
      low = code_of(e);
    }
    if (low == no_code || !is_low_surrogate(static_cast<char16_t>(low))) {
      return code;
    }
    return 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  return input_ended;
}

}  // namespace primelist
