#!/usr/bin/env bash
# Full layout of a card by cardprep (side A) against the same layout typed by hand with the
# standard tools (side B: sfdisk, mkfs.fat -F 32, dd conv=fsync), rounds alternating A B A B,
# on a sparse 8 GiB card image file and on a loop device over such a file. Then the extra
# image's copy throughput against dd oflag=direct, and the peak memory of a full layout with a
# small and a large extra image.
#
# Usage: bench/full_layout.sh [-r rounds] [-p cardprep] [-w workdir] [-n] [-k]
#   -r  rounds per measure (default 5)
#   -p  the program to measure (default build/cardprep of this source tree)
#   -w  directory for the inputs and the card images, on the file system to measure
#       (default a new directory under /var/tmp, removed at the end)
#   -n  no loop-device measures
#   -k  keep the work directory
# Needs root for the loop devices; needs mke2fs, mkfs.fat, sfdisk, losetup, dd, stdbuf and
# /usr/bin/time.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=5
program="$here/build/cardprep"
workdir=""
useLoop=1
keep=0
while getopts "r:p:w:nk" option; do
  case "$option" in
    r) rounds=$OPTARG ;;
    p) program=$OPTARG ;;
    w) workdir=$OPTARG ;;
    n) useLoop=0 ;;
    k) keep=1 ;;
    *) sed -n '8,15p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
  esac
done
program=$(realpath "$program")
[[ -x "$program" ]] || { echo "no program at $program (build it first)" >&2; exit 1; }
for tool in mke2fs mkfs.fat sfdisk losetup dd stdbuf /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

if [[ -z "$workdir" ]]; then
  workdir=$(mktemp -d /var/tmp/cardprep-bench.XXXXXX)
else
  mkdir -p "$workdir"
  workdir=$(realpath "$workdir")
fi
loopDevice=""
cleanup() {
  if [[ -n "$loopDevice" ]]; then losetup -d "$loopDevice" 2>/dev/null || true; fi
  if [[ $keep -eq 0 ]]; then rm -rf "$workdir"; fi
}
trap cleanup EXIT

card="$workdir/card.img"
backing="$workdir/backing.img"
firmware="$workdir/firmware.sb"
extra="$workdir/extra.img"
extraLarge="$workdir/extra-1g.img"
cardSize=8G

# --- helpers -------------------------------------------------------------------------------

seconds() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
mibPerSecond() { awk -v bytes="$1" -v s="$2" 'BEGIN { printf "%.0f", bytes / 1048576 / s }'; }

# Runs a command and leaves its wall time in seconds in $took; its output goes to
# $workdir/last.log.
timed() {
  local start end
  start=$(seconds)
  "$@" >"$workdir/last.log" 2>&1 || { echo "failed: $*" >&2; cat "$workdir/last.log" >&2; exit 1; }
  end=$(seconds)
  took=$(elapsed "$start" "$end")
}

freshImage() { rm -f "$1"; truncate -s "$cardSize" "$1"; }
attach() { loopDevice=$(losetup -f --show -P "$1"); }
detach() { losetup -d "$loopDevice"; loopDevice=""; }

# Start and size (in 512-byte sectors) of the first partition of a type in an sfdisk dump.
partitionOf() {
  awk -F'[=, ]+' -v type="$2" '{ s = ""; n = ""; t = ""
    for (i = 1; i < NF; i++) { if ($i == "start") s = $(i + 1); if ($i == "size") n = $(i + 1); if ($i == "type") t = $(i + 1) }
    if (t ~ type) { print s, n; exit } }' "$1"
}

# The partition table of a laid-out card as an sfdisk script without device names, and the
# partitions of the FAT, firmware and extra types.
readTable() {
  sfdisk --dump "$1" >"$workdir/table.dump"
  sed -e '/^device:/d' -e 's/^[^:]*[0-9] *: *//' "$workdir/table.dump" >"$workdir/table.sfdisk"
  read -r fatStart fatSize < <(partitionOf "$workdir/table.dump" '^(b|c|6|e)$') || true
  read -r firmwareStart firmwareSize < <(partitionOf "$workdir/table.dump" '^53$') || true
  read -r extraStart extraSize < <(partitionOf "$workdir/table.dump" '^10$') || true
  [[ -n "${fatStart:-}" && -n "${firmwareStart:-}" && -n "${extraStart:-}" ]] ||
    { echo "unexpected partition table:" >&2; cat "$workdir/table.dump" >&2; exit 1; }
}

# Side A: cardprep lays out the whole card. $1 is the card (image path or block device).
layoutByCardprep() {
  if [[ -b "$1" ]]; then
    "$program" -a -f "$firmware" -e "$2" -d "$1"
  else
    "$program" -a -f "$firmware" -e "$2" -d "$1" -size "$cardSize"
  fi
}

# Side B: the same layout by hand, every byte durable at the end (the last dd's fsync flushes
# the whole file or device, the FAT structures with it).
layoutByHand() {
  local target=$1
  sfdisk -q --no-reread --no-tell-kernel "$target" <"$workdir/table.sfdisk"
  mkfs.fat -F 32 -h "$fatStart" --offset="$fatStart" "$target" $((fatSize / 2)) >/dev/null
  dd if="$firmware" of="$target" bs=4M seek=$((firmwareStart * 512)) oflag=seek_bytes conv=notrunc,fsync status=none
  dd if="$2" of="$target" bs=4M seek=$((extraStart * 512)) oflag=seek_bytes conv=notrunc,fsync status=none
}

# --- inputs ---------------------------------------------------------------------------------

echo "work directory: $workdir ($(df --output=fstype "$workdir" | tail -1)), program: $program, rounds: $rounds"
head -c 8M /dev/urandom >"$firmware"
mkdir -p "$workdir/files"
for i in 1 2 3 4 5 6; do head -c 16M /dev/urandom >"$workdir/files/data$i.bin"; done
cp -r /usr/share/common-licenses "$workdir/files/" 2>/dev/null || true
rm -f "$extra" "$extraLarge"
mke2fs -q -F -t ext3 -d "$workdir/files" "$extra" 256M
mke2fs -q -F -t ext3 -d "$workdir/files" "$extraLarge" 1G
extraBytes=$(stat -c %s "$extra")

# --- 1. full layout, A against B --------------------------------------------------------------

# Prints the medians of both sides and their ratio for one kind of target. $1 names it; $2 and
# $3 are the functions that ready the target (into $target) and release it around each run; $4
# is the goal for the ratio.
compareLayouts() {
  local name=$1 ready=$2 release=$3 goal=$4 a=() b=() i
  for ((i = 0; i < rounds; i++)); do
    $ready
    timed layoutByCardprep "$target" "$extra"
    a+=("$took")
    if [[ $i -eq 0 ]]; then readTable "$target"; fi
    $release
    $ready
    timed layoutByHand "$target" "$extra"
    b+=("$took")
    $release
  done
  local ma mb
  ma=$(median "${a[@]}")
  mb=$(median "${b[@]}")
  echo "full layout, $name: A cardprep ${ma} s (${a[*]}), B by hand ${mb} s (${b[*]}), median ratio A/B $(ratio "$ma" "$mb") (goal <= $goal)"
}

readyImage() { freshImage "$card"; target=$card; }
releaseImage() { :; }
readyLoop() { freshImage "$backing"; attach "$backing"; target=$loopDevice; }

compareLayouts "8 GiB image file" readyImage releaseImage 0.75

loopOk=0
if [[ $useLoop -eq 1 ]]; then
  if freshImage "$backing" && attach "$backing" 2>/dev/null; then
    detach
    loopOk=1
    compareLayouts "loop device over a file" readyLoop detach 1.0
  else
    echo "full layout, loop device: skipped (no loop device could be attached here)"
  fi
fi

# --- 2. extra image copy throughput -------------------------------------------------------------

# Seconds from the extra phase's line to the completion line of an in-place update, in $took.
# The read-back of what the update wrote comes before that line: the time holds one read of
# the image as well as its write.
extraPhaseSeconds() {
  local target=$1 start="" end="" line
  local args=(-f "$firmware" -e "$extra" -d "$target")
  [[ -b "$target" ]] || args+=(-size "$cardSize")
  while IFS= read -r line; do
    [[ "$line" == *"Writing Extra Data"* ]] && start=$(seconds)
    [[ "$line" == *"done!"* ]] && end=$(seconds)
  done < <(stdbuf -oL "$program" "${args[@]}")
  [[ -n "$start" && -n "$end" ]] || { echo "no extra phase seen" >&2; exit 1; }
  took=$(elapsed "$start" "$end")
}

# dd of the extra image into its partition, past the page cache; $2 adds conv options (fsync
# for the durability cardprep gives).
ddDirectSeconds() {
  timed dd if="$extra" of="$1" bs=4M seek=$((extraStart * 512)) oflag=seek_bytes,direct conv=notrunc$2 status=none
}

compareExtraCopy() {
  local name=$1 target=$2 a=() b=() c=() i
  for ((i = 0; i < rounds; i++)); do
    extraPhaseSeconds "$target"
    a+=("$took")
    ddDirectSeconds "$target" ""
    b+=("$took")
    ddDirectSeconds "$target" ",fsync"
    c+=("$took")
  done
  local ma mb mc
  ma=$(median "${a[@]}")
  mb=$(median "${b[@]}")
  mc=$(median "${c[@]}")
  echo "extra image copy, $name: cardprep $(mibPerSecond "$extraBytes" "$ma") MiB/s (${a[*]} s)," \
    "dd bs=4M oflag=direct $(mibPerSecond "$extraBytes" "$mb") MiB/s (${b[*]} s)," \
    "throughput ratio $(ratio "$mb" "$ma") (goal >= 0.9);" \
    "with conv=fsync as well $(mibPerSecond "$extraBytes" "$mc") MiB/s, ratio $(ratio "$mc" "$ma")"
}

freshImage "$card"
layoutByCardprep "$card" "$extra" >/dev/null
readTable "$card"
compareExtraCopy "8 GiB image file" "$card"
if [[ $loopOk -eq 1 ]]; then
  freshImage "$backing"
  attach "$backing"
  layoutByCardprep "$loopDevice" "$extra" >/dev/null
  compareExtraCopy "loop device over a file" "$loopDevice"
  detach
fi

# --- 3. peak memory -----------------------------------------------------------------------------

peakKiB() {
  freshImage "$card"
  /usr/bin/time -v "$program" -a -f "$firmware" -e "$1" -d "$card" -size "$cardSize" 2>&1 >/dev/null |
    awk -F': ' '/Maximum resident set size/ { print $2 }'
}
small=$(peakKiB "$extra")
large=$(peakKiB "$extraLarge")
limit=$(( $(stat -c %s "$firmware") / 1024 + 32 * 1024 ))
echo "peak memory of a full layout: $small KiB with a 256 MiB extra image, $large KiB with a 1 GiB one" \
  "(goal: no growth, below $limit KiB)"
