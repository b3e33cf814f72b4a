#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace primelist {

// Receives the next batch of primes, in descending order; returns false to stop the walk.
using prime_batch_sink = std::function<bool(std::span<const std::uint32_t>)>;

// Hands every prime p with low <= p <= high to `sink`, largest first, in batches of bounded
// size; stops early when `sink` returns false. Requires 0 <= low and high <= 2^31 - 1; an empty
// range (low > high) hands over nothing. Memory use is fixed, whatever the range.
void for_each_prime_descending(std::uint32_t low, std::uint32_t high, const prime_batch_sink& sink);

}  // namespace primelist
