# What the Linux cross-builds with Debian's cross compilers share (not a toolchain file of its
# own: each of aarch64-linux-gnu.cmake, arm-linux-gnueabihf.cmake and s390x-linux-gnu.cmake sets
# PRIMELIST_CROSS_TRIPLE, the GNU triple of Debian's g++-TRIPLE, CMAKE_SYSTEM_PROCESSOR and
# PRIMELIST_CROSS_QEMU, qemu-user's emulator of that processor, then includes this): the
# compilers, the target's libraries and headers under /usr/TRIPLE, and, where the emulator is
# installed, CTest running the tests under it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${PRIMELIST_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PRIMELIST_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${PRIMELIST_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(PRIMELIST_QEMU_USER ${PRIMELIST_CROSS_QEMU})
if(PRIMELIST_QEMU_USER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PRIMELIST_QEMU_USER} -L /usr/${PRIMELIST_CROSS_TRIPLE})
endif()
