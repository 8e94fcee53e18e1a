# Cross-build for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix). The
# posix thread model gives std::thread, std::mutex and sleep_for.
#   cmake -S . -B build/windows/app -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
#         -DRAVUVE_MINGW_PREFIX="<prefix with GoogleTest, Boost, CLI11, nlohmann-json>;<Qt>"
# Qt for Windows is built from Debian's source with this same file (scripts/build-qt-mingw.sh),
# as DLLs. Programs, tests and Qt share the compiler's runtime DLLs (libstdc++-6, libgcc_s_seh-1,
# libwinpthread-1), so that one C++ runtime serves the programs and Qt; the installer and the
# portable archive ship those DLLs beside the programs, and the tests find them through WINEPATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

# Libraries built or gathered for the target (GoogleTest, Qt, header-only libraries) live in
# extra prefixes, which are find roots as the compiler's own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RAVUVE_MINGW_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${RAVUVE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(RAVUVE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(RAVUVE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RAVUVE_WINE})
endif()
