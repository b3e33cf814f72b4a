#pragma once

// What each level's builds are compiled for: [[PRIMELIST_TARGET_x86_64_v3]] before a function
// builds it with x86-64-v3's instructions, exactly those whose presence running_cpu_features()
// checks for that level and the levels below it (cpu_level_table.def), so that a build never
// uses an instruction its level's choice did not look for. Function by function, rather than a
// file built with -m flags: the inline functions of a header built with other flags could be the
// copy the linker keeps, and run on a processor without them.
//
// CMake makes cpu/cpu_level_builds.hpp from the table's rows for this build (cmake/
// cpu_levels.cmake): PRIMELIST_BUILDS_<level> is 1 for each level it builds, 0 for the others,
// and PRIMELIST_TARGET_<level> is the target attribute of each level it builds. A level is built
// where the compiler targets x86-64 and takes its attribute, unless PRIMELIST_CPU_LEVELS is off.

#include "cpu/cpu_level_builds.hpp"
