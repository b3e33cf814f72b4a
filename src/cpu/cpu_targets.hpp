#pragma once

// What each level's builds are compiled for: [[PRIMELIST_TARGET_X86_64_V3]] before a function
// builds it with x86-64-v3's instructions, exactly those whose presence running_cpu_features()
// checks for that level (cpu_level.hpp), so that a build never uses an instruction its level's
// choice did not look for. Function by function, rather than a file built with -m flags: the
// inline functions of a header built with other flags could be the copy the linker keeps, and
// run on a processor without them. CMake compiles a function with each attribute before it
// builds that level (cmake/cpu_levels.cmake).

// x86-64-v2: CMPXCHG16B, LAHF/SAHF, POPCNT, SSE3, SSSE3, SSE4.1, SSE4.2.
#define PRIMELIST_TARGET_X86_64_V2 gnu::target("cx16,sahf,popcnt,sse3,ssse3,sse4.1,sse4.2")
// x86-64-v3: and AVX, AVX2, BMI1, BMI2, F16C, FMA, LZCNT, MOVBE, XSAVE.
#define PRIMELIST_TARGET_X86_64_V3                                                  \
  gnu::target(                                                                      \
      "cx16,sahf,popcnt,sse3,ssse3,sse4.1,sse4.2,avx,avx2,bmi,bmi2,f16c,fma,lzcnt," \
      "movbe,xsave")
// x86-64-v4 with VBMI and VBMI2: and AVX-512 F, BW, CD, DQ, VL, VBMI, VBMI2.
#define PRIMELIST_TARGET_X86_64_V4                                                  \
  gnu::target(                                                                      \
      "cx16,sahf,popcnt,sse3,ssse3,sse4.1,sse4.2,avx,avx2,bmi,bmi2,f16c,fma,lzcnt," \
      "movbe,xsave,avx512f,avx512bw,avx512cd,avx512dq,avx512vl,avx512vbmi,"         \
      "avx512vbmi2")
