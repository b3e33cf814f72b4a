#pragma once

// The wheel of 30 that the sieve stores, shared by its stages (internal to the sieve): only the
// numbers coprime to 30 are kept, byte b holding the eight numbers 30 * b + wheel[k], so a byte
// covers 30 numbers, and 8 bits stand for what would take 30 in a plain sieve. The highest number
// takes the lowest bit (wheel[k] is bit 7 - k): a 64-bit word read with its last byte lowest then
// has its largest number in bit 0, and its primes come out largest first lowest bit first, each
// found and cleared in one instruction, independently of the one before (word_layout.hpp).

#include <array>
#include <cstddef>
#include <cstdint>

namespace primelist::sieve {

constexpr std::array<std::uint32_t, 8> wheel = {1, 7, 11, 13, 17, 19, 23, 29};

// The index k of `residue` (a number modulo 30) on the wheel; wheel.size() for a residue the
// wheel leaves out.
constexpr std::size_t wheel_index(std::uint32_t residue) {
  std::size_t k = 0;
  while (k < wheel.size() && wheel[k] != residue) {
    ++k;
  }
  return k;
}

// The bit of wheel[k] in a byte.
constexpr std::uint8_t wheel_bit(std::size_t k) { return static_cast<std::uint8_t>(0x80U >> k); }

// The bit of `residue` in a byte; 0 for a residue the wheel leaves out.
constexpr std::uint8_t residue_bit(std::uint32_t residue) {
  const std::size_t k = wheel_index(residue);
  return k < wheel.size() ? wheel_bit(k) : 0;
}

}  // namespace primelist::sieve
