/*
 * Runs decode_key_events over scripted lists of console events, with no console involved. The
 * decoder pulls events one at a time through a function pointer and a context pointer, here
 * event_list::read and the list itself. The tests check the code returned and also how far the
 * list was read, since an event taken too many would be lost to whoever reads the console next.
 */
#include "console/key_events.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace primelist {
namespace {

// Console events as a test lays them out; once they run out, the console is gone.
struct event_list {
  std::vector<key_event> events;
  std::size_t position = 0;

  // Static, so that it can be passed as a plain function pointer; `self` brings the list back. At
  // the end it returns false without moving `position`, so `position` counts only delivered events
  // and further calls keep failing.
  static bool read(void* self, key_event& event) {
    auto& list = *static_cast<event_list*>(self);
    if (list.position == list.events.size()) {
      return false;
    }
    event = list.events[list.position++];
    return true;
  }
};

// A character of 0 stands for a key that produces no text, such as an arrow or a lone Shift.
constexpr key_event press(std::uint16_t vk, char16_t character = 0) {
  return {true, true, vk, character};
}
constexpr key_event release(std::uint16_t vk, char16_t character = 0) {
  return {true, false, vk, character};
}
constexpr key_event not_a_key{false, true, 0, 0};

// Virtual-key codes.
constexpr std::uint16_t vk_return = 0x0D, vk_shift = 0x10, vk_control = 0x11, vk_menu = 0x12,
                        vk_capital = 0x14, vk_escape = 0x1B, vk_left = 0x25, vk_up = 0x26,
                        vk_home = 0x24, vk_end = 0x23, vk_next = 0x22, vk_insert = 0x2D,
                        vk_delete = 0x2E, vk_lwin = 0x5B, vk_f1 = 0x70, vk_f12 = 0x7B,
                        vk_numlock = 0x90, vk_packet = 0xE7, vk_a = 0x41, vk_c = 0x43, vk_e = 0x45,
                        vk_q = 0x51, vk_pause = 0x13;

struct events_case {
  const char* name;
  std::vector<key_event> events;
  // The character's code point, 0 for a key without a character, or -1 when the events end before
  // any key.
  int code;
  std::size_t taken;  // events the decoder read
};

TEST(DecodeKeyEvents, TheFirstKeyPressThatYieldsACodeEndsTheWait) {
  // A surrogate pair arrives as two presses that make one code: 0xD83D and 0xDE00 give 0x10000 +
  // (0x3D << 10) + 0x200 = 0x1F600. A high half with nothing after it is returned as it is. In the
  // lone modifiers row, Pause too is passed over, and Up, the ninth event, ends the wait.
  const events_case cases[] = {
      {"a letter", {press(vk_a, u'a')}, 'a', 1},
      {"Enter", {press(vk_return, u'\r')}, 13, 1},
      {"Escape", {press(vk_escape, 27)}, 27, 1},
      {"Ctrl-C, a key", {press(vk_control), press(vk_c, 3)}, 3, 2},
      {"the release of Enter, then q", {release(vk_return, u'\r'), press(vk_q, u'q')}, 'q', 2},
      {"mouse and focus events first", {not_a_key, not_a_key, press(vk_a, u'a')}, 'a', 3},
      {"Shift, Ctrl, Alt, Caps Lock, Num Lock, Windows alone",
       {press(vk_shift), press(vk_control), press(vk_menu), press(vk_capital), press(vk_numlock),
        press(vk_lwin), release(vk_lwin), press(vk_pause), press(vk_up)},
       0,
       9},
      {"Shift with a letter", {press(vk_shift), press(vk_a, u'A')}, 'A', 2},
      {"AltGr with E gives the euro sign",
       {press(vk_control), press(vk_menu), press(vk_e, u'€')},
       0x20AC,
       3},
      {"Left", {press(vk_left)}, 0, 1},
      {"Home", {press(vk_home)}, 0, 1},
      {"End", {press(vk_end)}, 0, 1},
      {"Page Down", {press(vk_next)}, 0, 1},
      {"Insert", {press(vk_insert)}, 0, 1},
      {"Delete", {press(vk_delete)}, 0, 1},
      {"F1", {press(vk_f1)}, 0, 1},
      {"F12", {press(vk_f12)}, 0, 1},
      {"a surrogate pair", {press(vk_packet, 0xD83D), press(vk_packet, 0xDE00)}, 0x1F600, 2},
      {"a surrogate pair, a release between",
       {press(vk_packet, 0xD83D), release(vk_packet, 0xD83D), press(vk_packet, 0xDE00)},
       0x1F600,
       3},
      {"half a pair, then the end", {press(vk_packet, 0xD83D)}, 0xD83D, 1},
      {"the end before any key", {release(vk_a, u'a'), not_a_key}, -1, 2},
  };
  for (const auto& ec : cases) {
    event_list list{ec.events};
    EXPECT_EQ(decode_key_events({event_list::read, &list}), ec.code) << ec.name;
    EXPECT_EQ(list.position, ec.taken) << ec.name;
  }
}

TEST(DecodeKeyEvents, EveryNavigationAndFunctionKeyEndsTheWait) {
  // These keys carry no character: their virtual-key code alone makes them keys. Each ends the
  // wait on its press, taking nothing after it (a Shift held before it does not count).
  struct named_key {
    const char* name;
    std::uint16_t vk;
  };
  const named_key keys[] = {
      {"Page Up", 0x21}, {"Page Down", 0x22}, {"End", 0x23},  {"Home", 0x24},   {"Left", 0x25},
      {"Up", 0x26},      {"Right", 0x27},     {"Down", 0x28}, {"Insert", 0x2D}, {"Delete", 0x2E},
      {"F1", 0x70},      {"F2", 0x71},        {"F3", 0x72},   {"F4", 0x73},     {"F5", 0x74},
      {"F6", 0x75},      {"F7", 0x76},        {"F8", 0x77},   {"F9", 0x78},     {"F10", 0x79},
      {"F11", 0x7A},     {"F12", 0x7B},
  };
  for (const auto& key : keys) {
    // The code is 0 for all these keys, so the position tells more: it must stop at 3, just after
    // the key's press. A decoder that missed the key would read on to the letter and return 'a' at
    // position 5.
    event_list list{{release(vk_return, u'\r'), press(vk_shift), press(key.vk), release(key.vk),
                     press(vk_a, u'a')}};
    EXPECT_EQ(decode_key_events({event_list::read, &list}), 0) << key.name;
    EXPECT_EQ(list.position, 3U) << key.name;
  }
}

}  // namespace
}  // namespace primelist
