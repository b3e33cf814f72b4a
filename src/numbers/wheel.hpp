#pragma once

// The wheel of 30 that the sieve stores, shared by its stages (internal to the sieve): only the
// numbers coprime to 30 are kept, byte b holding the eight numbers 30 * b + wheel[k], bit k each,
// so a byte covers 30 numbers, and 8 bits stand for what would take 30 in a plain sieve.

#include <array>
#include <cstddef>
#include <cstdint>

namespace primelist::sieve {

constexpr std::array<std::uint32_t, 8> wheel = {1, 7, 11, 13, 17, 19, 23, 29};

// The bit of `residue` (a number modulo 30) in a byte; wheel.size(), past every bit, for a
// residue the wheel leaves out.
constexpr std::size_t wheel_bit(std::uint32_t residue) {
  std::size_t k = 0;
  while (k < wheel.size() && wheel[k] != residue) {
    ++k;
  }
  return k;
}

}  // namespace primelist::sieve
