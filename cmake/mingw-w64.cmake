# Builds Vemora for 64-bit Windows from Linux with Debian's mingw-w64 (the
# POSIX-threads compilers, whose C++ runtime has std::thread):
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DCMAKE_BUILD_TYPE=Release
# Tests run under Wine (CMAKE_CROSSCOMPILING_EMULATOR); scripts/test-windows
# sets up a private Wine prefix for them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEMORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VEMORA_MINGW_TRIPLE}-windres)

# Libraries and headers for the target only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VEMORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every .exe runs alone: the C++ runtime, libgcc, winpthread and zlib are
# linked in, no DLL beside it is needed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(ZLIB_USE_STATIC_LIBS ON)

# The faster inflate library has no Windows build here; zlib alone inflates.
set(VEMORA_WITH_ISAL OFF CACHE BOOL "Inflate with Intel ISA-L where it can")

# Wine runs the tests and tools of this build on Linux.
find_program(VEMORA_WINE NAMES wine64 wine)
if(VEMORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VEMORA_WINE})
endif()
