#!/bin/sh
# Windows build check: cross-compiles cardprep.exe and the test programs with mingw-w64 (static,
# posix threads, with liblzma, libzstd, libbz2 and expat built from Debian's source packages by
# the configure) into build-win and runs the tests under Wine. Installs the tools it needs when
# they are missing. Exit status non-zero on any failure.
#
#   scripts/test-windows.sh [build directory]      (default: build-win in the source tree)
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(mkdir -p "${1:-$source_dir/build-win}" && cd "${1:-$source_dir/build-win}" && pwd)
wine_loader=/usr/lib/wine/wine64
jobs=${CARDPREP_JOBS:-$(nproc 2>/dev/null || echo 2)}

missing=""
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing="$missing mingw-w64 g++-mingw-w64-x86-64-posix"
[ -x "$wine_loader" ] || missing="$missing wine64"
[ -f /usr/src/googletest/CMakeLists.txt ] || missing="$missing googletest"
[ -f /usr/x86_64-w64-mingw32/include/zlib.h ] || missing="$missing libz-mingw-w64-dev"
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v ninja >/dev/null 2>&1 || missing="$missing ninja-build"
# The configure builds liblzma, libzstd, libbz2 and expat from Debian's source packages
# (scripts/windows-libs.sh), which dpkg-source unpacks; the decoders' tests read inputs that the
# build makes on the host with the compression tools.
command -v dpkg-source >/dev/null 2>&1 || missing="$missing dpkg-dev"
command -v python3 >/dev/null 2>&1 || missing="$missing python3"
for tool in gzip xz zstd bzip2; do
  command -v $tool >/dev/null 2>&1 || missing="$missing $(echo $tool | sed 's/^xz$/xz-utils/')"
done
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

# End to end: cardprep.exe under Wine and the Linux program prepare a card image file each from
# the same inputs (full layout, -a, with an extra image); the cards must be equal byte for byte and
# the printed lines equal apart from line ends. The Linux program is brought up to date in the
# normal build when there is one, else built here (program only, no tests).
native_build=${CARDPREP_NATIVE_BUILD:-$source_dir/build}
if [ ! -f "$native_build/CMakeCache.txt" ]; then
  native_build=$build_dir/native
  cmake -S "$source_dir" -B "$native_build" -G Ninja -DCARDPREP_TESTS=OFF >/dev/null
fi
cmake --build "$native_build" -j "$jobs" --target cardprep
native=$(cd "$native_build" && pwd)/cardprep
e2e=$build_dir/end-to-end
rm -rf "$e2e" && mkdir -p "$e2e/linux" "$e2e/windows"
# Firmware: a boot stream header (magic and version numbers) over a filler byte.
head -c 300000 /dev/zero | tr '\000' '\125' >"$e2e/fw.bin"
printf 'DEMO' | dd of="$e2e/fw.bin" conv=notrunc status=none
printf '\001\000\000\000\002\000\000\000\003\000\000\000\004\000\000\000\005\000\000\000\006\000\000\000' |
  dd of="$e2e/fw.bin" bs=1 seek=36 conv=notrunc status=none
head -c 700000 /dev/zero | tr '\000' '\252' >"$e2e/extra.img"
run_card() {  # <folder> <program...>
  folder=$1
  shift
  (cd "$e2e/$folder" && "$@" -a -f ../fw.bin -e ../extra.img -d ./card.img -size 67108864 >output.txt 2>&1) ||
    { echo "end-to-end: the $folder program failed:"; cat "$e2e/$folder/output.txt"; return 1; }
}
if run_card linux "$native" && run_card windows "$build_dir/wine-run.sh" "$build_dir/cardprep.exe"; then
  if ! cmp "$e2e/linux/card.img" "$e2e/windows/card.img"; then
    echo "end-to-end: the Windows program's card differs from the Linux program's"
    status=1
  elif ! tr -d '\r' <"$e2e/linux/output.txt" >"$e2e/linux/lines.txt" ||
    ! tr -d '\r' <"$e2e/windows/output.txt" | diff "$e2e/linux/lines.txt" -; then
    echo "end-to-end: the Windows program printed other lines than the Linux program"
    status=1
  else
    echo "end-to-end: cardprep.exe under Wine and the Linux program made the same card"
  fi
else
  status=1
fi
# Several cards in one run: the same cards and the same lines (each prefixed with its card's
# name) from both programs, threads under Wine as on Linux.
run_cards() {  # <folder> <program...>
  folder=$1
  shift
  (cd "$e2e/$folder" && "$@" -a -f ../fw.bin -e ../extra.img -cards ./one.img ./two.img -size 33554432 \
    >cards.txt 2>&1) || { echo "end-to-end: the $folder program failed on several cards:"; cat "$e2e/$folder/cards.txt"; return 1; }
}
if run_cards linux "$native" && run_cards windows "$build_dir/wine-run.sh" "$build_dir/cardprep.exe"; then
  if ! cmp "$e2e/linux/one.img" "$e2e/windows/one.img" || ! cmp "$e2e/linux/two.img" "$e2e/windows/two.img"; then
    echo "end-to-end: the Windows program's cards differ from the Linux program's"
    status=1
  elif ! tr -d '\r' <"$e2e/linux/cards.txt" | sort >"$e2e/linux/cards-sorted.txt" ||
    ! tr -d '\r' <"$e2e/windows/cards.txt" | sort | diff "$e2e/linux/cards-sorted.txt" -; then
    # The cards' lines interleave as they come; each card's own are compared, sorted.
    echo "end-to-end: the Windows program printed other lines for several cards than the Linux program"
    status=1
  else
    echo "end-to-end: cardprep.exe under Wine and the Linux program made the same two cards in one run"
  fi
else
  status=1
fi
# The list of cards under Wine: valid JSON, and the prefix's removable drive R: on a disk that a
# run would take (its letter's drive type says removable), with no refusal.
if listing=$("$build_dir/wine-run.sh" "$build_dir/cardprep.exe" -list -json) &&
  printf '%s' "$listing" | python3 -c '
import json, sys
devices = json.load(sys.stdin)["devices"]
cards = [d for d in devices if "R:\\" in d["mounted"]]
sys.exit(0 if len(cards) == 1 and cards[0]["removable"] and cards[0]["refusal"] is None else 1)'; then
  echo "end-to-end: cardprep.exe -list shows the removable drive R: as a card"
else
  echo "end-to-end: cardprep.exe -list does not show R: as a card: $listing"
  status=1
fi
# The Wine server of this build's prefix lingers a few seconds after the last program; stop it
# now so that nothing of the run outlives the script.
WINEPREFIX="$build_dir/wineprefix" "$(dirname "$wine_loader")/wineserver" -k 2>/dev/null || true
exit $status
