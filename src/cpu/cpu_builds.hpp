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
// level (PRIMELIST_BUILDS_X86_64_V3 and the like, set by CMake: x86-64 compilers that take the
// level's attribute, unless PRIMELIST_CPU_LEVELS is off), and nothing elsewhere; define the
// function itself under `#if PRIMELIST_BUILDS_...`. A new level is its enum entry, its
// features, its attribute in cpu_targets.hpp, and one line in each table that gains a build.

#include <cstddef>

#include "cpu/cpu_level.hpp"
#include "cpu/cpu_targets.hpp"

#ifndef PRIMELIST_BUILDS_X86_64_V2
#define PRIMELIST_BUILDS_X86_64_V2 0
#endif
#ifndef PRIMELIST_BUILDS_X86_64_V3
#define PRIMELIST_BUILDS_X86_64_V3 0
#endif
#ifndef PRIMELIST_BUILDS_X86_64_V4
#define PRIMELIST_BUILDS_X86_64_V4 0
#endif

#if PRIMELIST_BUILDS_X86_64_V2
#define PRIMELIST_BUILD_x86_64_v2(function) {::primelist::cpu_level::x86_64_v2, function},
#else
#define PRIMELIST_BUILD_x86_64_v2(function)
#endif
#if PRIMELIST_BUILDS_X86_64_V3
#define PRIMELIST_BUILD_x86_64_v3(function) {::primelist::cpu_level::x86_64_v3, function},
#else
#define PRIMELIST_BUILD_x86_64_v3(function)
#endif
#if PRIMELIST_BUILDS_X86_64_V4
#define PRIMELIST_BUILD_x86_64_v4(function) {::primelist::cpu_level::x86_64_v4, function},
#else
#define PRIMELIST_BUILD_x86_64_v4(function)
#endif
#define PRIMELIST_BUILD(level, function) PRIMELIST_BUILD_##level(function)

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
