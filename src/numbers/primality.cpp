// Trial division up to the square root: the plain test of a single number, kept beside the sieve
// as the simplest statement of what a prime is.
#include "numbers/primality.hpp"

namespace primelist {

int is_prime(std::int32_t candidate) {
  if (candidate < 2) {
    return 0;
  }
  // A composite number has a divisor no larger than its square root, so trial division can stop
  // there, and at the first divisor found. d * d is computed in 64 bits: near 2^31 it would wrap.
  for (std::int64_t d = 2; d * d <= candidate; ++d) {
    if (candidate % d == 0) {
      return 0;
    }
  }
  return 1;
}

}  // namespace primelist
