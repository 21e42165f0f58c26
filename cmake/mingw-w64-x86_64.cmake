# Cross-builds the Windows programs with MinGW-w64 (Debian:
# g++-mingw-w64-x86-64-posix) and runs the Windows test programs under Wine
# (Debian: wine, wine64), so that ctest works as on the host:
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HQ_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex and std::thread.
find_program(CMAKE_CXX_COMPILER NAMES ${HQ_MINGW_PREFIX}-g++-posix ${HQ_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${HQ_MINGW_PREFIX}-gcc-posix ${HQ_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${HQ_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HQ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's wine script picks the 64-bit loader when no 32-bit one is installed.
find_program(HQ_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(HQ_WINE)
  # Wine's own diagnostics would mix with what the tests print.
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${HQ_WINE})
endif()
