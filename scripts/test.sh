#!/usr/bin/env bash
# Checks that every C++ file is formatted as the root .clang-format says, builds cardprep twice
# (normal, and with AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test in both
# builds, then builds the Windows program and runs its tests under Wine, fuzzes every surface for
# a short time (scripts/fuzz.sh), and last runs the program on real kernel drivers in virtual
# machines (tests/lab/lab.py; it skips with one line where QEMU or the kernel cannot be had).
# Exits non-zero when a file is not formatted, a build or a test fails, the fuzzing finds a
# fault or a scenario of the lab fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian packages the build and the tests need; add new ones here.
PACKAGES=(
  g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev
  dosfstools mtools fdisk e2fsprogs util-linux time libfuse3-dev fuse3 pkg-config
  dpkg-dev mandoc man-db python3 clang-format
  zlib1g-dev liblzma-dev libzstd-dev libbz2-dev gzip xz-utils zstd bzip2
  libexpat1-dev libssl-dev libxxhash-dev bmap-tools clang libclang-rt-14-dev
  qemu-system-x86
)
scripts/install-missing.sh "${PACKAGES[@]}"

jobs=2
failed=0

# Formatting first, so that a run reports it whatever happens later. clang-format names each
# line that would change.
echo "== format: clang-format --dry-run --Werror on every tracked .cpp and .h"
if ! sources=$(git ls-files '*.cpp' '*.h'); then
  echo "== format: cannot list the tracked files (git ls-files failed)"
  failed=1
elif ! printf '%s\n' "$sources" | xargs -d '\n' clang-format --dry-run --Werror; then
  echo "== format: FILES NOT FORMATTED; format them with: clang-format -i \$(git ls-files '*.cpp' '*.h')"
  failed=1
else
  echo "== format: $(printf '%s\n' "$sources" | wc -l) files formatted"
fi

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

# Every surface the program reads from outside, fuzzed for 30 seconds each on every run (CI
# included); a finding keeps its reproducer under tests/fuzz/findings/.
echo "== build-fuzz: fuzzing every surface for 30 s"
if ! CARDPREP_JOBS=$jobs scripts/fuzz.sh 30; then
  echo "== build-fuzz: THE FUZZING FOUND A FAULT"
  failed=1
fi

# The lab: the built program in QEMU virtual machines on USB readers, an SD card, ATA, virtio and
# SCSI disks, with Debian's kernel (downloaded once into build-lab/cache).
echo "== build-lab: the program on real kernel drivers in virtual machines"
if ! python3 tests/lab/lab.py -build build -work build-lab -jobs $jobs; then
  echo "== build-lab: A SCENARIO FAILED"
  failed=1
fi

exit $failed
