#include "console/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace primelist {
namespace {

// Bytes as a terminal delivers them: a pause ('|' in a case's text is written as a separate
// chunk) or the end of what was typed makes a brief wait come back empty.
struct typed_bytes {
  std::string bytes;
  std::size_t position = 0;
  bool ended = false;  // the terminal is gone once the bytes run out

  static int read(void* self, byte_wait wait) { return (*static_cast<typed_bytes*>(self))(wait); }
  byte_reader reader() { return {read, this}; }

  int operator()(byte_wait wait) {
    if (position < bytes.size() && bytes[position] == '|') {
      if (wait == byte_wait::briefly) {
        return no_byte;  // the pause stays: it separates this key from the next
      }
      ++position;
    }
    if (position < bytes.size()) {
      return static_cast<unsigned char>(bytes[position++]);
    }
    return ended || wait == byte_wait::forever ? input_ended : no_byte;
  }
};

struct key_case {
  const char* name;
  std::string bytes;
  int code;
};

TEST(DecodeKey, TakesEachKeyWholeAndGivesItsCode) {
  const key_case cases[] = {
      {"letter", "a", 'a'},
      {"Enter", "\r", 13},
      {"Ctrl-C", "\x03", 3},
      {"Ctrl-D", "\x04", 4},
      {"Backspace", "\x7f", 127},
      {"space", " ", ' '},
      {"Escape alone", "\x1b", escape_key},
      {"Escape, then a pause", "\x1b|a", escape_key},
      {"Up", "\x1b[A", special_key},
      {"Down", "\x1b[B", special_key},
      {"Right", "\x1b[C", special_key},
      {"Left", "\x1b[D", special_key},
      {"Home", "\x1b[H", special_key},
      {"End", "\x1b[F", special_key},
      {"Home, vt", "\x1b[1~", special_key},
      {"End, vt", "\x1b[4~", special_key},
      {"Insert", "\x1b[2~", special_key},
      {"Delete", "\x1b[3~", special_key},
      {"Page Up", "\x1b[5~", special_key},
      {"Page Down", "\x1b[6~", special_key},
      {"F5", "\x1b[15~", special_key},
      {"F12", "\x1b[24~", special_key},
      {"Ctrl+Up", "\x1b[1;5A", special_key},
      {"F1, SS3", "\x1bOP", special_key},
      {"F4, SS3", "\x1bOS", special_key},
      {"Up, SS3", "\x1bOA", special_key},
      {"F1, Linux console", "\x1b[[A", special_key},
      {"F5, Linux console", "\x1b[[E", special_key},
      {"Alt+x", "\x1bx", 'x'},
      {"Alt+[", "\x1b[", '['},
      {"Alt+O", "\x1bO", 'O'},
      {"Alt+Escape", "\x1b\x1b", escape_key},
      {"Alt+Up", "\x1b\x1b[A", special_key},
      {"Alt+F1, SS3", "\x1b\x1bOP", special_key},
      {"Shift+F1, SS3 with a parameter", "\x1bO2P", special_key},
      {"X10 mouse report", "\x1b[M !!", special_key},
      {"X10 mouse report, far right", "\x1b[M \xff\xff", special_key},
      {"SGR mouse report", "\x1b[<0;12;7M", special_key},
      {"e acute", "\xc3\xa9", 0xE9},
      {"euro sign", "\xe2\x82\xac", 0x20AC},
      {"fullwidth yen, a continuation byte 0xBF", "\xef\xbf\xa5", 0xFFE5},
      {"emoji", "\xf0\x9f\x98\x80", 0x1F600},
      {"Alt+e acute", "\x1b\xc3\xa9", 0xE9},
      {"stray continuation byte", "\x80", 0x80},
      {"broken UTF-8", "\xc3|", 0xC3},
  };
  for (const auto& c : cases) {
    typed_bytes input{c.bytes};
    EXPECT_EQ(decode_key(input.reader()), c.code) << c.name;
    // What is left must be empty or begin after a pause: the next key, not part of this one.
    const std::string rest = c.bytes.substr(input.position);
    EXPECT_TRUE(rest.empty() || rest.front() == '|') << c.name << ": left over: " << rest;
  }
}

TEST(DecodeKey, LeavesTheNextKeyAlone) {
  typed_bytes input{"\x1b[15~b"};
  EXPECT_EQ(decode_key(input.reader()), special_key);
  EXPECT_EQ(decode_key(input.reader()), 'b');
}

TEST(DecodeKey, EndOfInputBeforeAnyKey) {
  typed_bytes input{"", 0, true};
  EXPECT_EQ(decode_key(input.reader()), input_ended);
}

TEST(DecodeKey, AHangUpInsideASequenceStillEndsTheKey) {
  typed_bytes input{"\x1b[1", 0, true};
  EXPECT_EQ(decode_key(input.reader()), special_key);
}

}  // namespace
}  // namespace primelist
