# Cross-builds for 32-bit ARM Linux (armhf) with Debian's g++-arm-linux-gnueabihf:
#
#   cmake -S . -B build-armhf --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake
#
# Where qemu-arm (Debian's qemu-user) is installed, CTest runs the tests under it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(PRIMELIST_QEMU_ARM qemu-arm)
if(PRIMELIST_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PRIMELIST_QEMU_ARM} -L /usr/arm-linux-gnueabihf)
endif()
