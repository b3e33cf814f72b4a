#pragma once

// The sieve's last stage (internal to the sieve): each word's bytes reversed, so that its last
// byte (its largest numbers) is its lowest, as a big-endian load has it.

#include <cstdint>
#include <span>

#include "cpu/cpu_builds.hpp"

namespace primelist::sieve {

// Reverses the bytes of each of `words`. For little-endian processors only.
void swap_words(std::span<std::uint64_t> words);

// One build of swap_words for each CPU level it has.
using words_swapper = void (*)(std::span<std::uint64_t> words);
std::span<const cpu_build<words_swapper>> swap_words_builds();

}  // namespace primelist::sieve
