// The presieve's build for any processor: the portable single pass over all the patterns, which
// the compiler makes 16 bytes at a time on x86-64's baseline (SSE2).
#include "numbers/presieve/builds.hpp"
#include "numbers/presieve/passes.hpp"

namespace primelist::sieve {

void presieve_baseline(std::uint32_t first, std::uint32_t length, std::uint8_t* segment) {
  presieve_in_one_pass(first, length, segment);
}

}  // namespace primelist::sieve
