# Cross-builds for 32-bit ARM Linux (armhf) with Debian's g++-arm-linux-gnueabihf:
#
#   cmake -S . -B build-armhf --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake
#
# Where qemu-arm (Debian's qemu-user) is installed, CTest runs the tests under it.
set(PRIMELIST_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(PRIMELIST_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# At each function of ours that takes a std::span of 64-bit words by value, GCC notes that the
# passing of such an argument changed in GCC 7.1 (a fix to how it applied the ARM procedure call
# standard's rules for aligned types). That matters only where code built by a GCC before 7.1
# calls such a function, or is called with one; the whole program and its tests are built by one
# compiler, so the notes say nothing about this build, and -Wno-psabi keeps them off.
set(CMAKE_C_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
