# Cross-builds for 64-bit IBM Z Linux (big-endian) with Debian's g++-s390x-linux-gnu:
#
#   cmake -S . -B build-s390x --toolchain cmake/toolchains/s390x-linux-gnu.cmake
#
# Where qemu-s390x (Debian's qemu-user) is installed, CTest runs the tests under it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(PRIMELIST_QEMU_S390X qemu-s390x)
if(PRIMELIST_QEMU_S390X)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PRIMELIST_QEMU_S390X} -L /usr/s390x-linux-gnu)
endif()
