# Which of x86-64's levels this build makes builds of the hot loops for (src/cpu/): a level is
# built when PRIMELIST_CPU_LEVELS is on and the compiler takes that level's target attribute
# (src/cpu/cpu_targets.hpp) on a function that uses one of its instructions; none are where the
# compiler does not target x86-64. PRIMELIST_X86_64 tells whether the running processor's
# features can be read (CPUID) at all.
#
# Sets PRIMELIST_X86_64 and PRIMELIST_BUILDS_X86_64_V2, _V3, _V4 (each ON or OFF).
include(CheckCXXSourceCompiles)

set(CMAKE_REQUIRED_INCLUDES ${PROJECT_SOURCE_DIR}/src)
# An attribute a compiler does not know is only a warning: here it fails the check.
set(CMAKE_REQUIRED_FLAGS -Werror)
set(CMAKE_REQUIRED_QUIET ON)

check_cxx_source_compiles("
#ifndef __x86_64__
#error not x86-64
#endif
#include <cpuid.h>
int main() { unsigned a = 0, b = 0, c = 0, d = 0; return __get_cpuid(1, &a, &b, &c, &d); }"
  PRIMELIST_X86_64)

# primelist_check_level(LEVEL ATTRIBUTE BODY): whether a function with the level's attribute
# and BODY (which uses the level's instructions on `x`, a 64-bit integer) compiles.
function(primelist_check_level level attribute body)
  set(result PRIMELIST_BUILDS_X86_64_${level})
  if(NOT PRIMELIST_CPU_LEVELS OR NOT PRIMELIST_X86_64)
    set(${result} OFF PARENT_SCOPE)
    return()
  endif()
  check_cxx_source_compiles("
#include <immintrin.h>
#include \"cpu/cpu_targets.hpp\"
[[${attribute}]] long long uses_level(long long x) { ${body} }
int main() { return static_cast<int>(uses_level(3)); }"
    PRIMELIST_COMPILER_TAKES_X86_64_${level})
  if(PRIMELIST_COMPILER_TAKES_X86_64_${level})
    set(${result} ON PARENT_SCOPE)
  else()
    set(${result} OFF PARENT_SCOPE)
  endif()
endfunction()

primelist_check_level(V2 PRIMELIST_TARGET_X86_64_V2
  "return _mm_popcnt_u64(static_cast<unsigned long long>(x)) + _mm_crc32_u8(0, 1);")
primelist_check_level(V3 PRIMELIST_TARGET_X86_64_V3
  "__m256i v = _mm256_set1_epi64x(x); v = _mm256_add_epi16(v, v);
   return _mm256_extract_epi64(v, 1) + static_cast<long long>(_pdep_u64(1, 3));")
primelist_check_level(V4 PRIMELIST_TARGET_X86_64_V4
  "__m512i v = _mm512_set1_epi64(x);
   v = _mm512_maskz_compress_epi8(0x5555, _mm512_permutexvar_epi8(v, v));
   return _mm512_reduce_add_epi64(v);")

unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_QUIET)
