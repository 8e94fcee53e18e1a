# The Windows cross-build's common ground, sourced by scripts/test-windows.sh and
# scripts/build-windows.sh: the mingw-w64 toolchain, Qt for Windows (scripts/build-qt-mingw.sh,
# from its cache once built), a prefix with the target's GoogleTest and the header-only
# libraries, and Wine with its own prefix under build/windows/.
#   RAVUVE_CACHE_DIR   where Qt for Windows is kept (see scripts/build-qt-mingw.sh)
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build/windows"
prefix="$out/prefix"
toolchain="$root/cmake/toolchain-mingw64.cmake"
mkdir -p "$out"

qt_prefix="$(bash "$root/scripts/build-qt-mingw.sh")"

# The target's GoogleTest, from the sources Debian ships; built once per build tree.
if [ ! -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$out/googletest" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
  cmake --build "$out/googletest"
  cmake --install "$out/googletest" > /dev/null
fi
# Header-only libraries are the host's: the target sees their headers and their CMake
# packages, and only those, through the prefix (the packages find their headers beside them).
mkdir -p "$prefix/include" "$prefix/share/cmake"
ln -sfn /usr/include/boost "$prefix/include/boost"
ln -sfn /usr/include/CLI "$prefix/include/CLI"
ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
ln -sfn /usr/share/cmake/CLI11 "$prefix/share/cmake/CLI11"
ln -sfn /usr/share/cmake/nlohmann_json "$prefix/share/cmake/nlohmann_json"

# The one Windows build tree: the tests run under Wine in it and the programs are packaged from
# it, so that what is tested is what ships. Optimised as the release preset is, without the
# debugging information the package would strip: mingw-w64's linker spends most of a build on
# it.
release="$out/release"
release_options=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG")

# cmake_windows <build dir> <cmake options...>: configures a Windows build of the project. A
# build configured with another Qt (another key of the cache) is configured afresh: its cache
# holds the folders of that Qt's packages.
cmake_windows() {
  local build="$1"
  shift
  local fresh=()
  if [ -f "$build/CMakeCache.txt" ] && [ "$(cat "$build/ravuve-qt-prefix.txt" 2>/dev/null)" != "$qt_prefix" ]; then
    fresh=(--fresh)
  fi
  cmake "${fresh[@]}" -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DRAVUVE_MINGW_PREFIX="$prefix;$qt_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "$@"
  echo "$qt_prefix" > "$build/ravuve-qt-prefix.txt"
}

# A Unix path as Wine's drive Z: sees it.
wine_path() { local path="$1"; echo "Z:${path//\//\\}"; }

wine="$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
export WINEPREFIX="$out/wineprefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer dialogs: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES="mscoree=;mshtml="
# Programs of the build find Qt's DLLs and the compiler's runtime DLLs on the PATH.
runtime_dir="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
export WINEPATH="$(wine_path "$qt_prefix/bin");$(wine_path "$runtime_dir");$(wine_path /usr/x86_64-w64-mingw32/lib)"
# wine_prefix_init: Wine's first start sets the prefix up, which is slow: once per prefix.
wine_prefix_init() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init > /dev/null 2>&1
    "$wineserver" --wait
  fi
}
wine_prefix_init
