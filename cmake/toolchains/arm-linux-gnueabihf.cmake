# Cross-builds for 32-bit ARM Linux (armhf) with Debian's g++-arm-linux-gnueabihf:
#
#   cmake -S . -B build-armhf --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake
#
# Where qemu-arm (Debian's qemu-user) is installed, CTest runs the tests under it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# At each function of ours that takes a std::span of 64-bit words by value, GCC notes that the
# passing of such an argument changed in GCC 7.1 (a fix to how it applied the ARM procedure call
# standard's rules for aligned types). That matters only where code built by a GCC before 7.1
# calls such a function, or is called with one; the whole program and its tests are built by one
# compiler, so the notes say nothing about this build, and -Wno-psabi keeps them off.
set(CMAKE_C_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(PRIMELIST_QEMU_ARM qemu-arm)
if(PRIMELIST_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PRIMELIST_QEMU_ARM} -L /usr/arm-linux-gnueabihf)
endif()
