# Cross-build for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix). The
# posix thread model gives std::thread, std::mutex and sleep_for; programs are linked
# statically, so they run under Wine or on Windows without the compiler's DLLs.
#   cmake -S . -B build/windows/core -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
#         -DRAVUVE_MINGW_PREFIX=<prefix with GoogleTest and Boost headers for the target>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

# Libraries built for the target (GoogleTest) live in an extra prefix of the build.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RAVUVE_MINGW_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${RAVUVE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(RAVUVE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(RAVUVE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RAVUVE_WINE})
endif()
