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
command -v bmaptool >/dev/null 2>&1 || missing="$missing bmap-tools"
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
# Every input format, a map beside an image, damaged and cut inputs: a card from each, by both
# programs, with the same lines, the same exit status and the same card. The inputs are made here
# with the real tools; the image is sparse (1 MiB of a pattern, a hole, 1 MiB of noise, a hole),
# so that a map of it maps half its blocks.
inputs=$e2e/inputs
mkdir -p "$inputs/mapped" "$inputs/changed"
python3 -c '
import random, sys
random.seed(35)
with open(sys.argv[1], "wb") as out:
    out.write(bytes((i * 31 + i // 4096) % 253 for i in range(1 << 20)))
    out.seek(2 << 20)
    out.write(random.randbytes(1 << 20))
    out.truncate(4 << 20)' "$inputs/image.img"
(
  cd "$inputs"
  head -c 2097152 image.img >first-half && tail -c 2097152 image.img >second-half
  gzip -n -c image.img >image.img.gz
  { gzip -n -c first-half && gzip -n -9 -c second-half; } >members.img.gz
  xz -c image.img >image.img.xz
  { xz -c first-half && head -c 4 /dev/zero && xz -1 -c --check=crc32 second-half; } >streams.img.xz
  zstd -q -c image.img >image.img.zst
  { zstd -q -c first-half && zstd -q -c second-half; } >frames.img.zst
  zstd -q -c --no-content-size image.img >no-sizes.img.zst
  bzip2 -c image.img >image.img.bz2
  { bzip2 -c first-half && bzip2 -c second-half; } >streams.img.bz2
  xz -c ../fw.bin >fw.bin.xz
  # A map beside the image, and beside its xz copy (found by the uncompressed name).
  cp image.img image.img.xz mapped/
  bmaptool create -o mapped/image.img.bmap mapped/image.img 2>/dev/null
  # The map of the image, beside an xz image whose mapped data changed after the map was made.
  cp mapped/image.img.bmap changed/image.img.bmap
  cp image.img changed/image.img && printf 'changed' | dd of=changed/image.img bs=1 seek=2500000 conv=notrunc status=none
  xz -c changed/image.img >changed/image.img.xz && rm changed/image.img
  # Damaged (a byte changed in the middle) and cut (the last 1000 bytes) copies.
  for file in image.img.gz image.img.xz image.img.zst no-sizes.img.zst image.img.bz2; do
    cp "$file" "corrupt-$file" && printf 'U' | dd of="corrupt-$file" bs=1 seek=600000 conv=notrunc status=none
    head -c "$(($(wc -c <"$file") - 1000))" "$file" >"cut-$file"
  done
)
input_cases="plain:image.img gzip:image.img.gz gzip-members:members.img.gz xz:image.img.xz
  xz-streams:streams.img.xz zstd:image.img.zst zstd-frames:frames.img.zst
  zstd-no-sizes:no-sizes.img.zst bzip2:image.img.bz2 bzip2-streams:streams.img.bz2
  map-beside-image:mapped/image.img map-beside-xz:mapped/image.img.xz
  image-changed-after-map:changed/image.img.xz"
for file in image.img.gz image.img.xz image.img.zst no-sizes.img.zst image.img.bz2; do
  input_cases="$input_cases corrupt-$file:corrupt-$file cut-$file:cut-$file"
done
run_input_case() {  # <folder> <case> <extra image> <program...>
  folder=$e2e/$1/formats/$2
  extra=$3
  shift 3
  firmware=../../../fw.bin
  [ "$extra" = image.img.xz ] && firmware=../../../inputs/fw.bin.xz  # a compressed firmware too
  mkdir -p "$folder"
  cd "$folder"
  if "$@" -a -f "$firmware" -e "../../../inputs/$extra" -d ./card.img -size 33554432 >output.txt 2>&1; then
    echo 0 >status.txt
  else
    echo $? >status.txt
  fi
  cd "$e2e"
}
for entry in $input_cases; do
  run_input_case linux "${entry%%:*}" "${entry#*:}" "$native"
done
# Under Wine, as many at a time as there are jobs.
running=0
for entry in $input_cases; do
  run_input_case windows "${entry%%:*}" "${entry#*:}" "$build_dir/wine-run.sh" "$build_dir/cardprep.exe" &
  running=$((running + 1))
  [ $running -lt "$jobs" ] || { wait; running=0; }
done
wait
formats_failed=0
for entry in $input_cases; do
  case_name=${entry%%:*}
  linux=$e2e/linux/formats/$case_name
  windows=$e2e/windows/formats/$case_name
  # The lines apart from their ends (and the progress's returns).
  tr -d '\r' <"$linux/output.txt" >"$linux/lines.txt"
  tr -d '\r' <"$windows/output.txt" >"$windows/lines.txt"
  if ! cmp -s "$linux/status.txt" "$windows/status.txt"; then
    echo "end-to-end: $case_name: exit status $(cat "$windows/status.txt") under Wine, $(cat "$linux/status.txt") on Linux"
  elif ! diff "$linux/lines.txt" "$windows/lines.txt"; then
    echo "end-to-end: $case_name: the Windows program printed other lines than the Linux program"
  elif [ -f "$linux/card.img" ] || [ -f "$windows/card.img" ] && ! cmp "$linux/card.img" "$windows/card.img"; then
    echo "end-to-end: $case_name: the Windows program's card differs from the Linux program's"
  else
    continue
  fi
  formats_failed=1
done
if [ $formats_failed -eq 0 ]; then
  echo "end-to-end: cardprep.exe under Wine and the Linux program made the same card, with the same lines and exit status, from every format ($(echo $input_cases | wc -w) inputs)"
else
  status=1
fi

# -log under -cards: two runs at a time append to one record, two cards each, several rounds:
# every record is there, whole, and the Windows program's say what the Linux program's say
# (apart from the time and the seconds taken).
log_rounds=4
run_logged() {  # <folder> <round> <program...>
  folder=$e2e/$1/logged
  round=$2
  shift 2
  mkdir -p "$folder"
  for run in a b; do
    (cd "$folder" && "$@" -a -f ../../fw.bin -e ../../inputs/image.img.zst -cards "./$round$run-one.img" \
      "./$round$run-two.img" -size 33554432 -log ./cards.log >"$round$run.txt" 2>&1) &
  done
  wait
}
round=1
while [ $round -le $log_rounds ]; do
  run_logged linux $round "$native"
  run_logged windows $round "$build_dir/wine-run.sh" "$build_dir/cardprep.exe"
  round=$((round + 1))
done
if python3 - "$e2e/linux/logged/cards.log" "$e2e/windows/logged/cards.log" $((log_rounds * 4)) <<'PY'
import json, sys
def records(path):
    with open(path, "rb") as log:
        lines = log.read().split(b"\n")
    if lines[-1] != b"":
        sys.exit(f"{path}: the last record does not end its line")
    out = []
    for line in lines[:-1]:
        record = json.loads(line.rstrip(b"\r"))
        if record["result"] != "done":
            sys.exit(f"{path}: a card failed: {record['message']}")
        del record["time"], record["seconds"]
        out.append(record)
    return sorted(out, key=lambda r: r["device"])
linux, windows = records(sys.argv[1]), records(sys.argv[2])
if len(linux) != int(sys.argv[3]) or len(windows) != int(sys.argv[3]):
    sys.exit(f"{len(linux)} records on Linux, {len(windows)} under Wine, not {sys.argv[3]}")
if linux != windows:
    sys.exit("the Windows program's records differ from the Linux program's")
PY
then
  echo "end-to-end: -log under -cards: $((log_rounds * 4)) whole records from each program, two runs at a time, the same"
else
  echo "end-to-end: -log under -cards: the records are not all there, whole and the same"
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
# The station under Wine: the removable drive R: is noticed through the storage seam as a card put
# into its slot, and the card's run is a run of its own. R: is a folder, which no run can write:
# the card fails with the run's own line and waits to be taken out; the station is then stopped.
if python3 - "$build_dir/wine-run.sh" "$build_dir/cardprep.exe" "$e2e/fw.bin" <<'PY'
import subprocess, sys, threading
station = subprocess.Popen([sys.argv[1], sys.argv[2], "-a", "-f", sys.argv[3], "-station", "R:"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
timer = threading.Timer(120, station.kill)  # a station that never sees the card
timer.start()
lines = []
for line in station.stdout:
    lines.append(line.rstrip("\r\n"))
    if lines[-1].endswith(": take the card out"):
        break
station.kill()
timer.cancel()
expected = ["R: card in: R:", "R: Exception found: -40 Failed to dismount the drive",
            "R: failed: -40 Failed to dismount the drive: take the card out"]
if lines != expected:
    sys.exit("the station's lines: " + " | ".join(lines))
PY
then
  echo "end-to-end: cardprep.exe -station R: notices the drive's medium and runs the card on its own"
else
  echo "end-to-end: cardprep.exe -station R: does not take the drive's card as a run"
  status=1
fi
# The Wine server of this build's prefix lingers a few seconds after the last program; stop it
# now so that nothing of the run outlives the script.
WINEPREFIX="$build_dir/wineprefix" "$(dirname "$wine_loader")/wineserver" -k 2>/dev/null || true
exit $status
