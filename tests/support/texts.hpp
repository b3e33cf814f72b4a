#pragma once

// The program's texts as its user sees them, written out here rather than taken from the code,
// so that a change to them in the code shows up as a failing test.

#include <cstdint>
#include <string>

namespace primelist::testing {

inline const std::string number_prompt = "ente rnumber :";
inline const std::string continue_prompt = "\ncontinue(y/n):";
// The listing for 50: the two-digit primes below it, largest first.
inline const std::string listing_50 = "\n47\n43\n41\n37\n31\n29\n23\n19\n17\n13\n11";
// The 64-bit FNV-1a hash of the largest query's whole output (2147483647, then n): the number
// question, the 54,250,030 ten-digit primes below it and the continuation question.
constexpr std::uint64_t largest_listing_hash = 11229950908318049572ULL;

// The short names the tests write their expected texts with (using namespace testing::texts):
// the number question, the continuation question and the listing for 50.
namespace texts {
inline const std::string& q = number_prompt;
inline const std::string& c = continue_prompt;
inline const std::string& below_50 = listing_50;
}  // namespace texts

}  // namespace primelist::testing
