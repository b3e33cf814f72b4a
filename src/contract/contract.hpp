#pragma once

// PRIMELIST_ASSERT(condition): a precondition that a header states, checked where the build
// checks contracts (PRIMELIST_CHECK_CONTRACTS: the Debug and the sanitizer builds, set by CMake)
// and taken on trust elsewhere (Release), where the hot loops cannot afford it. A failed check
// names the condition and its place on standard error and aborts: a caller broke the contract,
// and nothing after it can be trusted.

#if PRIMELIST_CHECK_CONTRACTS
#include <cstdio>
#include <cstdlib>

namespace primelist::contract {

[[noreturn]] inline void broken(const char* condition, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: contract broken: %s\n", file, line, condition);
  std::abort();
}

}  // namespace primelist::contract

#define PRIMELIST_ASSERT(condition) \
  ((condition) ? void(0) : ::primelist::contract::broken(#condition, __FILE__, __LINE__))
#else
// Not evaluated: the operand of sizeof only names what the condition uses.
#define PRIMELIST_ASSERT(condition) static_cast<void>(sizeof((condition) ? 1 : 0))
#endif
