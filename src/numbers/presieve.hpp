#pragma once

// The sieve's first stage (internal to the sieve): a segment starts as the numbers that no prime
// from 7 to 163 divides.

#include <cstdint>
#include <span>

#include "cpu/cpu_builds.hpp"

namespace primelist::sieve {

// The first prime that the later stages cross off: the one after the presieved 163.
constexpr std::uint32_t first_sieving_prime = 167;

// Sets the bytes [first, first + length) of the wheel, at `segment`, to the numbers that no
// prime from 7 to 163 divides; at byte 0 those primes themselves stay set, and 1 is cleared.
void presieve(std::uint32_t first, std::uint32_t length, std::uint8_t* segment);

// The presieve's patterns, without the fix of byte 0: one build for each CPU level it has.
using presiever = void (*)(std::uint32_t first, std::uint32_t length, std::uint8_t* segment);
std::span<const cpu_build<presiever>> presieve_builds();

}  // namespace primelist::sieve
