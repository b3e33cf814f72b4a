#pragma once

// The primality test of a single number.

#include <cstdint>

namespace primelist {

// 1 when `candidate` is prime (a whole number of at least 2 that no d with 2 <= d < candidate
// divides), 0 otherwise; 0 for every candidate below 2.
int is_prime(std::int32_t candidate);

}  // namespace primelist
