#pragma once

// The presieve's builds, one for each CPU level it has (internal to the presieve): each level's
// in a file of its own in this folder; presieve.cpp chooses among them when the program starts,
// and the tests run every one the processor has.

#include <cstdint>

#include "cpu/cpu_builds.hpp"

namespace primelist::sieve {

// Each build sets the bytes [first, first + length) of the wheel, at `segment`, to the AND of
// the patterns.

// The portable single pass, 16 bytes at a time in SSE2 (baseline.cpp).
void presieve_baseline(std::uint32_t first, std::uint32_t length, std::uint8_t* segment);
#if PRIMELIST_BUILDS_x86_64_v3
// The portable passes with AVX2, 32 bytes at a time (x86_64_v3.cpp).
[[PRIMELIST_TARGET_x86_64_v3]] void presieve_x86_64_v3(std::uint32_t first, std::uint32_t length,
                                                       std::uint8_t* segment);
#endif
#if PRIMELIST_BUILDS_x86_64_v4
// One pass over all the patterns, 64 bytes at a time (x86_64_v4.cpp).
[[PRIMELIST_TARGET_x86_64_v4]] void presieve_x86_64_v4(std::uint32_t first, std::uint32_t length,
                                                       std::uint8_t* segment);
#endif

}  // namespace primelist::sieve
