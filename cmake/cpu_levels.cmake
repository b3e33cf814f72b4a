# The CPU levels the hot loops are built for (src/cpu/), read from their one table,
# src/cpu/cpu_level_table.def: a level is built when PRIMELIST_CPU_LEVELS is on, the compiler
# targets x86-64 and it takes the level's target attribute (the target features of the level's
# row and of the rows above it) on a function; none where the compiler does not target x86-64.
#
# Sets PRIMELIST_X86_64 (whether the running processor's features can be read with CPUID),
# PRIMELIST_CPU_LEVEL_NAMES (baseline and every level of the table, as the psABI names them),
# PRIMELIST_BUILT_CPU_LEVELS (those built), the cache option PRIMELIST_MAX_CPU_LEVEL, and writes
# ${PROJECT_BINARY_DIR}/generated/cpu/cpu_level_builds.hpp: PRIMELIST_BUILDS_<level> (1 or 0)
# and PRIMELIST_TARGET_<level> (the attribute) for each level of the table.
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

cmake_push_check_state(RESET)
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

file(STRINGS ${PROJECT_SOURCE_DIR}/src/cpu/cpu_level_table.def primelist_level_rows
     REGEX "^PRIMELIST_CPU_LEVEL\\(")
set(PRIMELIST_CPU_LEVEL_NAMES baseline)
set(PRIMELIST_BUILT_CPU_LEVELS baseline)
set(primelist_level_header "#pragma once
// Made by CMake (cmake/cpu_levels.cmake) for this build from src/cpu/cpu_level_table.def: the
// levels it builds (PRIMELIST_BUILDS_<level>) and each one's target attribute.
")
set(primelist_target_features "")
foreach(row IN LISTS primelist_level_rows)
  if(NOT row MATCHES "^PRIMELIST_CPU_LEVEL\\(([a-z0-9_]+), *\"([a-z0-9.,_]+)\"")
    message(FATAL_ERROR "cpu_level_table.def: a row not understood: ${row}")
  endif()
  set(level ${CMAKE_MATCH_1})
  if(primelist_target_features)
    string(APPEND primelist_target_features ",")
  endif()
  string(APPEND primelist_target_features "${CMAKE_MATCH_2}")
  string(REPLACE "_" "-" name ${level})
  list(APPEND PRIMELIST_CPU_LEVEL_NAMES ${name})
  set(built OFF)
  if(PRIMELIST_CPU_LEVELS AND PRIMELIST_X86_64)
    check_cxx_source_compiles("
[[gnu::target(\"${primelist_target_features}\")]] int uses_level(int x) { return x + 1; }
int main() { return uses_level(-1); }"
      PRIMELIST_COMPILER_TAKES_${level})
    set(built ${PRIMELIST_COMPILER_TAKES_${level}})
  endif()
  if(built)
    list(APPEND PRIMELIST_BUILT_CPU_LEVELS ${name})
    string(APPEND primelist_level_header "#define PRIMELIST_BUILDS_${level} 1
#define PRIMELIST_TARGET_${level} gnu::target(\"${primelist_target_features}\")
")
  else()
    string(APPEND primelist_level_header "#define PRIMELIST_BUILDS_${level} 0
")
  endif()
endforeach()
cmake_pop_check_state()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/cpu/cpu_level_builds.hpp
     CONTENT "${primelist_level_header}" @ONLY)

list(GET PRIMELIST_CPU_LEVEL_NAMES -1 primelist_highest_level)
set(PRIMELIST_MAX_CPU_LEVEL ${primelist_highest_level} CACHE STRING
    "The highest CPU level the program chooses when it starts (to measure a lower one)")
set_property(CACHE PRIMELIST_MAX_CPU_LEVEL PROPERTY STRINGS ${PRIMELIST_CPU_LEVEL_NAMES})
if(NOT PRIMELIST_MAX_CPU_LEVEL IN_LIST PRIMELIST_CPU_LEVEL_NAMES)
  list(JOIN PRIMELIST_CPU_LEVEL_NAMES ", " names)
  message(FATAL_ERROR "PRIMELIST_MAX_CPU_LEVEL is one of: ${names}")
endif()
