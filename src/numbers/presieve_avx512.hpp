#pragma once

// The presieve's build for AVX-512 (internal to the presieve): the patterns of
// presieve_patterns.hpp ANDed in one pass, 64 bytes at a time.

#include <cstdint>

#include "cpu/cpu_builds.hpp"

namespace primelist::sieve {

#if PRIMELIST_BUILDS_X86_64_V4
// Sets the bytes [first, first + length) of the wheel, at `segment`, to the AND of the patterns;
// x86-64-v4 only.
void presieve_x86_64_v4(std::uint32_t first, std::uint32_t length, std::uint8_t* segment);
#endif

}  // namespace primelist::sieve
