#pragma once

// The one place that tells which instructions the processor the program runs on has, for the
// hot loops that are built more than once and chosen when the program starts (the presieve, the
// byte swap of the sieve's words and the listing's formatter). Each level has all of the one
// before.

namespace primelist {

enum class cpu_level {
  baseline,  // any processor the build targets; on x86-64, SSE2
  popcnt,    // x86-64 with POPCNT and SSE4.2, as x86-64-v2 has it (2008's Nehalem on)
  avx2,      // and AVX2, BMI1 and BMI2 (2013's Haswell on)
};

// The level of the processor the program runs on.
cpu_level running_cpu_level() noexcept;

// Of a hot loop's builds, the one for the level of the processor the program runs on. A loop
// with no build of its own for a level passes the build of the level below in its place.
template <typename Build>
Build build_for_running_cpu(Build baseline, Build popcnt, Build avx2) noexcept {
  switch (running_cpu_level()) {
    case cpu_level::avx2:
      return avx2;
    case cpu_level::popcnt:
      return popcnt;
    case cpu_level::baseline:
      break;
  }
  return baseline;
}

}  // namespace primelist

// Where the compiler can build a function for a level above the baseline (x86-64, with GCC or
// Clang), PRIMELIST_CPU_LEVELS is 1 and each level's attribute names the instructions that
// running_cpu_level() finds for it: [[PRIMELIST_TARGET_AVX2]] before a function builds it for
// AVX2. Elsewhere every processor is at the baseline, and only its builds are made.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PRIMELIST_CPU_LEVELS 1
#define PRIMELIST_TARGET_POPCNT gnu::target("popcnt,sse4.2")
#define PRIMELIST_TARGET_AVX2 gnu::target("avx2,bmi,bmi2,popcnt")
#else
#define PRIMELIST_CPU_LEVELS 0
#endif
