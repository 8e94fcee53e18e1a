#!/usr/bin/env bash
# Builds Qt's qtbase for 64-bit Windows (mingw-w64, posix threads) from Debian's own source
# package, at exactly the version of the host's Qt (qt6-base-dev), whose tools (moc, rcc, uic)
# the cross-build uses. Qt is built as DLLs with what the programs use: Core, Gui, Widgets, Test,
# the windows and offscreen platform plugins and the Windows styles.
#
# The installed Qt lives in a cache outside the checkout, one folder per key: the source
# version, the compiler's version, the configure line and the toolchain file. Qt is installed
# straight into that folder (an installed Qt cannot be moved), and a stamp file is written last,
# so that a folder without its stamp is an interrupted build and is built again. A run that
# finds the stamp builds nothing.
#
# Prints the installed Qt's prefix on stdout; everything else goes to stderr.
#   RAVUVE_CACHE_DIR  the cache (default: $XDG_CACHE_HOME/ravuve, or ~/.cache/ravuve)
#   RAVUVE_QT_JOBS    parallel build jobs (default: the number of processors)
# Needs the packages of scripts/install-deps.sh --windows, and the network on the first run:
# the source comes from the Debian archive through a deb-src list of this script's own, so the
# system's apt sources stay as they are.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
toolchain="$root/cmake/toolchain-mingw64.cmake"
cache="${RAVUVE_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ravuve}"
jobs="${RAVUVE_QT_JOBS:-$(nproc)}"
triplet=x86_64-w64-mingw32

say() { echo "build-qt-mingw: $*" >&2; }

# The host's Qt decides the version: the cross-built Qt runs the host's moc, rcc and uic, and
# those must be of the very same release.
source_package="$(dpkg-query -W -f='${source:Package}' qt6-base-dev)"
source_version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev)"
compiler_version="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev | tr '\n' ' ')"

host_cmake_dir="$(dirname "$(dirname "$(readlink -f /usr/lib/x86_64-linux-gnu/cmake/Qt6/Qt6Config.cmake)")")"
configure=(
  -G Ninja -Wno-dev
  -DCMAKE_BUILD_TYPE=Release
  # Optimised as -O1 rather than Qt's -O2: a fifth less build time, for a window that draws a
  # form, and no less correct.
  -DQT_USE_DEFAULT_CMAKE_OPTIMIZATION_FLAGS=ON
  "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG"
  -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir"
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  # The modules the programs do not use.
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF
  # OpenGL stays on: in 6.4 the windows plugin does not build without it.
  # Debian's source drops src/3rdparty/wintab, which the tablet support of the windows plugin
  # needs. Direct2D stays on: without it, 6.4's windows plugin does not link. Direct2D 1.1 goes:
  # it only adds the direct2d platform plugin, a second build of the windows plugin's sources.
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d1_1=OFF
  # What the programs' forms and tests never use: every part of it costs build time.
  -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_calendarwidget=OFF -DFEATURE_movie=OFF
  -DFEATURE_pdf=OFF -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF
  -DFEATURE_textmarkdownwriter=OFF -DFEATURE_jpeg=OFF
  # Qt's own copies of the libraries it needs, whatever the cross-compiler's sysroot holds; the
  # offscreen platform draws text through FreeType.
  -DFEATURE_pkg_config=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_fontconfig=OFF
  -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_doubleconversion=OFF
  # Deployment tools for the target are not needed: the packaging gathers the DLLs itself.
  -DFEATURE_androiddeployqt=OFF -DFEATURE_windeployqt=OFF
)
# The key holds no path of the checkout, so that every clone finds the same Qt: the toolchain
# counts by its contents, and Qt is built with a copy of it kept beside the installed Qt.
key="$( {
  echo "$source_package $source_version"
  echo "$compiler_version"
  printf '%s\n' "${configure[@]}"
  cat "$toolchain"
} | sha256sum | cut -c1-16)"
prefix="$cache/qt-mingw/qtbase-$source_version-$key"
stamp="$prefix/.ravuve-qt-complete"
qt_toolchain="$prefix.toolchain.cmake"

mkdir -p "$cache/qt-mingw"
# One build per key at a time; a second run waits for the first and then finds its stamp.
exec 9> "$cache/qt-mingw/.lock"
flock 9
if [ -f "$stamp" ]; then
  say "Qt $source_version for Windows, from the cache: $prefix"
  echo "$prefix"
  exit 0
fi

# The source package, fetched with apt through a list, lists folder and cache of our own.
apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sourceparts"
archive_key=/usr/share/keyrings/debian-archive-keyring.gpg
cat > "$apt_dir/sources.list" <<LIST
deb-src [signed-by=$archive_key] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$archive_key] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$archive_key] http://deb.debian.org/debian-security bookworm-security main
LIST
apt_options=(
  -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/sourceparts"
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
  -o APT::Sandbox::User="$(id -un)" -qq
)
source_dir="$cache/qt-source/$source_version"
dsc="${source_package}_${source_version#*:}.dsc"
if [ ! -f "$source_dir/$dsc" ]; then
  say "fetching the source of $source_package $source_version"
  apt-get "${apt_options[@]}" update
  mkdir -p "$source_dir.partial"
  # The archive keeps the newest version of a suite only: after an update of Qt there, the
  # host's Qt has to follow (apt-get upgrade) before the two can match again.
  if ! (cd "$source_dir.partial" && apt-get "${apt_options[@]}" source --download-only \
    "$source_package=$source_version" >&2); then
    say "cannot fetch $source_package $source_version, the version of the installed qt6-base-dev;" \
        "if the archive has a newer one, upgrade the installed Qt to it (apt-get upgrade)"
    exit 1
  fi
  rm -rf "$source_dir"
  mv "$source_dir.partial" "$source_dir"
fi

# Under the lock no other build runs: what another work folder holds is left from a build that
# stopped.
work="$cache/qt-mingw/work-$key"
rm -rf "$cache/qt-mingw"/work-* "$prefix"
mkdir -p "$work"
cp "$toolchain" "$qt_toolchain"
log="$work/build.log"
say "unpacking $dsc (with Debian's patches)"
# apt checked the files against the archive's signed index; dpkg-source checks their sums.
dpkg-source -x "$source_dir/$dsc" "$work/qtbase" > "$log" 2>&1 || {
  tail -n 20 "$log" >&2
  exit 1
}
say "building Qt $source_version for Windows with $jobs jobs (log: $log)"
start=$SECONDS
if ! {
  cmake -S "$work/qtbase" -B "$work/build" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" \
    "${configure[@]}" &&
    cmake --build "$work/build" --parallel "$jobs" &&
    cmake --install "$work/build"
} >> "$log" 2>&1; then
  tail -n 40 "$log" >&2
  say "the build of Qt failed; its log: $log"
  exit 1
fi

# Qt's licences go with every copy of its DLLs: the licence texts of qtbase and of the
# third-party code built into it, and Debian's record of which file is under which licence.
mkdir -p "$prefix/licenses"
cp "$work/qtbase/LICENSES/"* "$prefix/licenses/"
(
  cd "$work/qtbase/src/3rdparty"
  find . -maxdepth 3 -type f \( -iname 'LICEN[CS]E*' -o -iname 'COPYING*' -o -iname 'FTL.TXT' \) |
    sed 's|^\./||' | while read -r license; do
      name="3rdparty-${license//\//-}"
      [[ "$name" == *.* ]] || name="$name.txt"
      cp "$license" "$prefix/licenses/$name"
    done
)
cp "$work/qtbase/debian/copyright" "$prefix/licenses/debian-copyright.txt"
{
  echo "source $source_package $source_version"
  echo "compiler $compiler_version"
  echo "key $key"
} > "$prefix/.ravuve-qt-complete.partial"
rm -rf "$work"
mv "$prefix/.ravuve-qt-complete.partial" "$stamp"
say "Qt built in $((SECONDS - start)) s: $prefix"
echo "$prefix"
