#pragma once

// Oracles for primes that share nothing with the program's sieve or its trial division: the
// Miller-Rabin test, made deterministic for 32-bit numbers by its choice of bases, and a plain
// sieve of Eratosthenes over a range, for ranges too long to test number by number.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace primelist::testing {

// base^exponent modulo `modulus` (below 2^32, so every product fits in 64 bits).
constexpr std::uint64_t power_mod(std::uint64_t base, std::uint64_t exponent,
                                  std::uint64_t modulus) {
  std::uint64_t result = 1;
  base %= modulus;
  for (; exponent > 0; exponent >>= 1) {
    if ((exponent & 1) != 0) {
      result = result * base % modulus;
    }
    base = base * base % modulus;
  }
  return result;
}

// True when `n` is prime. The bases 2, 7 and 61 decide every n below 4,759,123,141.
constexpr bool is_prime_by_miller_rabin(std::uint32_t n) {
  if (n < 2) {
    return false;
  }
  for (const std::uint32_t small : {2U, 3U, 5U, 7U, 61U}) {
    if (n % small == 0) {
      return n == small;
    }
  }
  std::uint64_t odd = n - 1;
  int twos = 0;
  for (; odd % 2 == 0; odd /= 2) {
    ++twos;
  }
  for (const std::uint64_t base : {2U, 7U, 61U}) {
    std::uint64_t x = power_mod(base, odd, n);
    if (x == 1 || x == n - 1) {
      continue;
    }
    bool composite = true;
    for (int i = 1; i < twos && composite; ++i) {
      x = x * x % n;
      composite = x != n - 1;
    }
    if (composite) {
      return false;
    }
  }
  return true;
}

// The primes p with low <= p <= high (high < 2^32 - 1), largest first, by the oracle.
inline std::vector<std::uint32_t> oracle_primes(std::uint32_t low, std::uint32_t high) {
  std::vector<std::uint32_t> primes;
  for (std::int64_t n = high; n >= std::int64_t{low}; --n) {
    if (is_prime_by_miller_rabin(static_cast<std::uint32_t>(n))) {
      primes.push_back(static_cast<std::uint32_t>(n));
    }
  }
  return primes;
}

// The same by a plain sieve of the odd numbers of [low, high] (high < 2^32 - 1), crossed off by
// every odd prime up to its square root: for ranges of millions of numbers.
inline std::vector<std::uint32_t> plainly_sieved_primes(std::uint32_t low, std::uint32_t high) {
  std::vector<std::uint32_t> primes;
  if (low > high) {
    return primes;
  }
  const std::uint64_t first = low | 1U;  // the first odd number from low up
  std::vector<bool> composite((high - low) / 2 + 2);
  for (std::uint64_t d = 3; d * d <= high; d += 2) {
    if (!is_prime_by_miller_rabin(static_cast<std::uint32_t>(d))) {
      continue;
    }
    // The first odd multiple of d from first up, and never d itself.
    std::uint64_t m = std::max(d * d, (first + d - 1) / d * d);
    if (m % 2 == 0) {
      m += d;
    }
    for (; m <= high; m += 2 * d) {
      composite[static_cast<std::size_t>((m - first) / 2)] = true;
    }
  }
  // The odd numbers from the largest down; 1 is not a prime.
  const auto first_odd = static_cast<std::int64_t>(first);
  std::int64_t top = high;
  if (top % 2 == 0) {
    --top;
  }
  for (std::int64_t n = top; n >= first_odd && n > 1; n -= 2) {
    if (!composite[static_cast<std::size_t>((n - first_odd) / 2)]) {
      primes.push_back(static_cast<std::uint32_t>(n));
    }
  }
  if (low <= 2 && high >= 2) {
    primes.push_back(2);
  }
  return primes;
}

}  // namespace primelist::testing
