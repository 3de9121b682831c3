#!/usr/bin/env bash
# Builds cardprep twice (normal, and with AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs every test in both builds, then builds the Windows program and runs its tests under
# Wine. Exits non-zero when a build or a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian packages the build and the tests need; add new ones here.
PACKAGES=(
  g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev
  dosfstools mtools fdisk e2fsprogs util-linux time libfuse3-dev fuse3 pkg-config
  dpkg-dev mandoc man-db
)
scripts/install-missing.sh "${PACKAGES[@]}"

jobs=2
failed=0

# build_and_test <directory> <cmake options...>
build_and_test() {
  local dir=$1
  shift
  echo "== $dir: configure and build"
  cmake -S . -B "$dir" -G Ninja -DCARDPREP_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $dir: test"
  if ctest --test-dir "$dir" --output-on-failure -j "$jobs" >"$dir/ctest.log" 2>&1; then
    grep -E 'tests passed|Total Test time' "$dir/ctest.log" | sed "s|^|== $dir: |"
  else
    cat "$dir/ctest.log"
    echo "== $dir: TESTS FAILED"
    failed=1
  fi
}

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARDPREP_SANITIZE=OFF -DCARDPREP_BENCH=ON
build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DCARDPREP_SANITIZE=ON -DCARDPREP_BENCH=OFF

# The Windows program from the same source: cross build, its tests under Wine, and a card made by
# cardprep.exe compared byte for byte with the Linux program's.
echo "== build-win: cross build and tests under Wine"
if ! CARDPREP_NATIVE_BUILD=build CARDPREP_JOBS=$jobs scripts/test-windows.sh build-win; then
  echo "== build-win: TESTS FAILED"
  failed=1
fi

exit $failed
