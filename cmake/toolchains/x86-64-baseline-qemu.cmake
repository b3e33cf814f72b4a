# The default build, run on the oldest x86-64 processor there is: qemu's "qemu64" (no POPCNT,
# SSE4 or AVX). CTest runs every test program, and every program they start, under it:
#
#   cmake -S . -B build-qemu64 --toolchain cmake/toolchains/x86-64-baseline-qemu.cmake
#
# Needs qemu-x86_64 (Debian's qemu-user). Naming the system makes CMake treat the build as a
# cross-build, which is what makes it use the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

find_program(PRIMELIST_QEMU_X86_64 qemu-x86_64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PRIMELIST_QEMU_X86_64} -cpu qemu64)
