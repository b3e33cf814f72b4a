#pragma once

// The one choice among a hot loop's builds. A loop that is built for more than one level lists
// its builds in a table, lowest level first, the baseline's always there:
//
//   constexpr cpu_build<presiever> presieve_builds[] = {
//       {cpu_level::baseline, presieve_baseline},
//       PRIMELIST_BUILD(x86_64_v3, presieve_x86_64_v3)
//   };
//   const presiever chosen_presieve = build_for(presieve_builds, chosen_cpu_level());
//
// PRIMELIST_BUILD(level, function) is the table's line for `level` where this build makes that
// level (PRIMELIST_BUILDS_<level>, cpu_targets.hpp), and nothing elsewhere; define the function
// itself under `#if PRIMELIST_BUILDS_<level>`, with [[PRIMELIST_TARGET_<level>]].

#include <cstddef>

#include "cpu/cpu_level.hpp"
#include "cpu/cpu_targets.hpp"

#define PRIMELIST_CPU_JOIN_(a, b) a##b
#define PRIMELIST_CPU_JOIN(a, b) PRIMELIST_CPU_JOIN_(a, b)
#define PRIMELIST_CPU_WHEN_0(...)
#define PRIMELIST_CPU_WHEN_1(...) __VA_ARGS__
#define PRIMELIST_BUILD(level, function)                            \
  PRIMELIST_CPU_JOIN(PRIMELIST_CPU_WHEN_, PRIMELIST_BUILDS_##level) \
  ({::primelist::cpu_level::level, function}, )

namespace primelist {

// One build of a hot loop: the function, and the lowest level it runs on.
template <typename Function>
struct cpu_build {
  cpu_level level;
  Function function;
};

// Of `builds` (lowest level first, the first the baseline's), the one for the highest level at
// or below `level`.
template <typename Function, std::size_t n>
constexpr Function build_for(const cpu_build<Function> (&builds)[n], cpu_level level) noexcept {
  static_assert(n > 0, "every loop has its baseline build");
  Function chosen = builds[0].function;
  for (const cpu_build<Function>& build : builds) {
    if (build.level <= level) {
      chosen = build.function;
    }
  }
  return chosen;
}

}  // namespace primelist
