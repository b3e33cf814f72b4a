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

}  // namespace primelist
