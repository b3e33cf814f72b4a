// The presieve's build for x86-64-v3: the portable passes compiled with AVX2, which ANDs the
// patterns into a segment 32 bytes at a time.
#include "numbers/presieve/builds.hpp"
#include "numbers/presieve/passes.hpp"

#if PRIMELIST_BUILDS_x86_64_v3
namespace primelist::sieve {

[[PRIMELIST_TARGET_x86_64_v3]] void presieve_x86_64_v3(std::uint32_t first, std::uint32_t length,
                                                       std::uint8_t* segment) {
  presieve_in_passes(first, length, segment);
}

}  // namespace primelist::sieve
#endif
