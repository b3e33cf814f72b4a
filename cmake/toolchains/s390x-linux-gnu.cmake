# Cross-builds for 64-bit IBM Z Linux (big-endian) with Debian's g++-s390x-linux-gnu:
#
#   cmake -S . -B build-s390x --toolchain cmake/toolchains/s390x-linux-gnu.cmake
#
# Where qemu-s390x (Debian's qemu-user) is installed, CTest runs the tests under it.
set(PRIMELIST_CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(PRIMELIST_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
