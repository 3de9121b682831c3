#!/bin/sh
# Windows build check: cross-compiles cardprep.exe and the test programs with mingw-w64 (static,
# posix threads) into build-win and runs the tests under Wine. Installs the tools it needs when
# they are missing. Exit status non-zero on any failure.
#
#   scripts/test-windows.sh [build directory]      (default: build-win in the source tree)
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build-win}
wine_loader=/usr/lib/wine/wine64
jobs=${CARDPREP_JOBS:-$(nproc 2>/dev/null || echo 2)}

missing=""
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing="$missing mingw-w64 g++-mingw-w64-x86-64-posix"
[ -x "$wine_loader" ] || missing="$missing wine64"
[ -f /usr/src/googletest/CMakeLists.txt ] || missing="$missing googletest"
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v ninja >/dev/null 2>&1 || missing="$missing ninja-build"
if [ -n "$missing" ]; then
  echo "test-windows: installing$missing"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DCARDPREP_WINE_LOADER="$wine_loader" >/dev/null
cmake --build "$build_dir" -j "$jobs"

status=0
(cd "$build_dir" && ctest --output-on-failure -j "$jobs") || status=$?
# The Wine server of this build's prefix lingers a few seconds after the last program; stop it
# now so that nothing of the run outlives the script.
WINEPREFIX="$build_dir/wineprefix" "$(dirname "$wine_loader")/wineserver" -k 2>/dev/null || true
exit $status
