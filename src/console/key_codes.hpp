#pragma once

// The codes the key decoders and the key wait return besides a character's code (its code
// point, 1 and up), and what a byte source gives the terminal's decoder besides a byte.

namespace primelist {

constexpr int escape_key = 27;  // Escape pressed alone (27 is also its character's code)
constexpr int special_key = 0;  // arrows, Home, End, Insert, Delete, Page Up/Down, F1 to F12
// No key: the input ended (end of file, hang-up, a read error) before one came, or there is no
// terminal or console to wait on. A byte source gives it too, for input that has ended.
constexpr int input_ended = -1;

// What a byte source gives the terminal's decoder when nothing came within the brief wait.
constexpr int no_byte = -2;

}  // namespace primelist
