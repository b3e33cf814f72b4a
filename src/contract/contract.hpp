#pragma once

// PRIMELIST_ASSERT(condition) or PRIMELIST_ASSERT(condition, "promise"): a precondition that a
// header states, checked where the build checks contracts (PRIMELIST_CHECK_CONTRACTS: the Debug
// and the sanitizer builds, set by CMake) and taken on trust elsewhere (Release), where the hot
// loops cannot afford it. The promise, a string literal, is the precondition in the header's
// words, for a condition written in private names. A failed check names the condition, the
// promise and its place on standard error and aborts: a caller broke the contract, and nothing
// after it can be trusted.

#if PRIMELIST_CHECK_CONTRACTS
#include <cstdio>
#include <cstdlib>

namespace primelist::contract {

[[noreturn]] inline void broken(const char* condition, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: contract broken: %s\n", file, line, condition);
  std::abort();
}

}  // namespace primelist::contract

#define PRIMELIST_ASSERT(condition, ...)                                                          \
  ((condition) ? void(0)                                                                          \
               : ::primelist::contract::broken(#condition __VA_OPT__(": " __VA_ARGS__), __FILE__, \
                                               __LINE__))
#else
// Not evaluated: the operand of sizeof only names what the condition uses.
#define PRIMELIST_ASSERT(condition, ...) static_cast<void>(sizeof((condition) ? 1 : 0))
#endif
