# Cross-builds for 64-bit ARM Linux with clang, against the C and C++ libraries of Debian's
# g++-aarch64-linux-gnu, which clang finds for its target by itself (/usr/aarch64-linux-gnu and
# /usr/lib/gcc-cross/aarch64-linux-gnu), and linked by that package's aarch64-linux-gnu-ld:
#
#   cmake -S . -B build-clang-arm64 --toolchain cmake/toolchains/aarch64-linux-gnu-clang.cmake
#
# Beside the GCC cross-build it shows what only clang does on a processor other than x86-64:
# the code that clang builds there without the x86-64 levels, and its own warnings.
# Where qemu-aarch64 (Debian's qemu-user) is installed, CTest runs the tests under it.
# The GCC cross-build's system, search paths and emulator, with clang for the compilers.
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
