#pragma once

// What wine's console shows in a pseudo-terminal, as text. Wine draws its console with escape
// sequences and moves the cursor over spaces, so a screen is compared as text: without escape
// sequences and white space.

#include <string>

namespace primelist::testing {

// The screen's text: escape sequences (CSI, OSC and two-byte ones) and white space left out.
inline std::string text_of(const std::string& screen) {
  std::string text;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    const char ch = screen[i];
    if (ch == '\x1b' && i + 1 < screen.size()) {
      const char kind = screen[++i];
      if (kind == '[') {
        while (i + 1 < screen.size() && (screen[i + 1] < 0x40 || screen[i + 1] > 0x7E)) {
          ++i;
        }
        ++i;  // the final byte
      } else if (kind == ']') {
        while (i + 1 < screen.size() && screen[i + 1] != '\a' && screen[i + 1] != '\x1b') {
          ++i;
        }
        ++i;
      }
      continue;
    }
    if (ch != ' ' && ch != '\r' && ch != '\n' && ch != '\t') {
      text += ch;
    }
  }
  return text;
}

}  // namespace primelist::testing
