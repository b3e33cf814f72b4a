# Cross-builds for 64-bit Windows with Debian's g++-mingw-w64-x86-64-posix: primelist.exe at the
# top of the build folder, linked statically, so that it runs on a Windows machine without extra
# DLLs.
#
#   cmake -S . -B build-windows --toolchain cmake/toolchains/mingw-w64-x86_64.cmake
#
# Where wine64 (Debian's wine64) is installed, CTest runs the tests under it, in a wine prefix
# of the build's own (build-windows/wine-prefix), which the first run sets up.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs too run without the compiler's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# The optimised builds are linked stripped (-s): their symbols and debug sections are most of
# primelist.exe's size, and no Windows tool of a user's reads them.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT -s)
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT -s)

find_program(PRIMELIST_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(PRIMELIST_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh ${PRIMELIST_WINE64}
                                    ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
