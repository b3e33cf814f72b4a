# The default build, run on the oldest x86-64 processor there is: qemu's "qemu64" (no POPCNT,
# SSE4 or AVX). CTest runs every test program, and every program they start, under it:
#
#   cmake -S . -B build-qemu64 --toolchain cmake/toolchains/x86-64-baseline-qemu.cmake
#
# PRIMELIST_QEMU_CPU names another processor (qemu-x86_64 -cpu help lists them), so that each
# branch of the program's start-up choice of instructions runs on a processor that has exactly
# its features: "Nehalem" has x86-64-v2's (POPCNT, SSE4.2, ...) and nothing above it:
#
#   -DPRIMELIST_QEMU_CPU=Nehalem
#
# Needs qemu-x86_64 (Debian's qemu-user). Naming the system makes CMake treat the build as a
# cross-build, which is what makes it use the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PRIMELIST_QEMU_CPU qemu64 CACHE STRING "The processor qemu-x86_64 runs the build on (its -cpu)")
find_program(PRIMELIST_QEMU_X86_64 qemu-x86_64 REQUIRED)
# qemu's emulator lacks some features of its models (Haswell's TSX, EPYC's SHA, ...) and warns of
# each on the standard error of every program it runs, which the tests read: the processor is
# given without them ("Haswell,-pcid,-hle,..."). None of them is one the CPU levels look for.
execute_process(COMMAND ${PRIMELIST_QEMU_X86_64} -cpu ${PRIMELIST_QEMU_CPU} /bin/true
                OUTPUT_QUIET ERROR_VARIABLE primelist_qemu_warnings)
set(primelist_qemu_cpu ${PRIMELIST_QEMU_CPU})
string(REGEX MATCHALL "requested feature: CPUID[^ \n]*[.][^. \n]+ " primelist_lacking
       "${primelist_qemu_warnings}")
foreach(warning IN LISTS primelist_lacking)
  string(REGEX REPLACE "^.*[.]([^. ]+) $" "\\1" feature "${warning}")
  string(APPEND primelist_qemu_cpu ",-${feature}")
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR ${PRIMELIST_QEMU_X86_64} -cpu ${primelist_qemu_cpu})
