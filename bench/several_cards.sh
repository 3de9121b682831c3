#!/usr/bin/env bash
# Several cards in one run against one card alone: simulated cards of 256 MiB that write at
# 20 MB/s and read at 40 MB/s (simcard behind loop devices), an 8 MiB firmware and a 64 MiB
# ext3 extra image holding 48 MiB of files. Measures, in medians of the rounds:
#   - the wall time of one run on three cards (-cards) against one run on one card (goal: at
#     most 1.3 times);
#   - the bytes of the inputs read from their files, counted by a simulated card of their own
#     that serves each input as a plain file (goal: each input's size once, whatever the
#     number of cards).
#
# Usage: bench/several_cards.sh [-r rounds] [-p cardprep] [-s simcard]
# Needs root, /dev/fuse, fusermount3, losetup, mke2fs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib/simulated_card.sh
source "$here/bench/lib/simulated_card.sh"
readOptions "r:p:s:" "$@"
needBuilt "$program" "$simcard"
needTools fusermount3 losetup mke2fs

cardSize=$((256 * 1024 * 1024))
cardWrite=20000000
cardRead=40000000

makeFirmware
makeExtraImage

# Each input served by a simulated card of its size as a plain file, which counts what is read.
serveInput() {  # <name> <file>
  startCardNamed "$1" "$(stat -c %s "$2")" 0 0 plain
  dd if="$2" of="$workdir/mount-$1/card" bs=1M conv=notrunc status=none
  echo reset >"$workdir/mount-$1/stats"
}
serveInput firmware "$firmware"
serveInput extra "$extra"
firmwareInput="$workdir/mount-firmware/card"
extraInput="$workdir/mount-extra/card"

# run <cards>: one run on that many fresh cards; sets $result to its seconds and the bytes read
# from the firmware and the extra image.
run() {
  local count=$1 names=() i
  for ((i = 1; i <= count; i++)); do
    startCardNamed "card$i" "$cardSize" "$cardWrite" "$cardRead"
    names+=("${cardLoops[card$i]}")
  done
  echo reset >"$workdir/mount-firmware/stats"
  echo reset >"$workdir/mount-extra/stats"
  local start=$EPOCHREALTIME
  if ((count == 1)); then
    "$program" -a -f "$firmwareInput" -e "$extraInput" -d "${names[0]}" >"$workdir/run.log"
  else
    "$program" -a -f "$firmwareInput" -e "$extraInput" -cards "${names[@]}" >"$workdir/run.log"
  fi || { cat "$workdir/run.log" >&2; exit 1; }
  result="$(elapsed "$start" "$EPOCHREALTIME") $(stat_at firmware read) $(stat_at extra read)"
  for ((i = 1; i <= count; i++)); do stopCardNamed "card$i"; done
}

one=() three=() oneInput=() threeInput=()
for ((round = 0; round < rounds; round++)); do
  run 1
  read -r took firmwareRead extraRead <<<"$result"
  one+=("$took")
  oneInput+=($((firmwareRead + extraRead)))
  run 3
  read -r took firmwareRead extraRead <<<"$result"
  three+=("$took")
  threeInput+=($((firmwareRead + extraRead)))
done

inputBytes=$(($(stat -c %s "$firmware") + $(stat -c %s "$extra")))
oneTime=$(median "${one[@]}")
threeTime=$(median "${three[@]}")
echo "one card: $oneTime s; three cards in one run: $threeTime s;" \
  "ratio $(awk -v a="$threeTime" -v b="$oneTime" 'BEGIN { printf "%.2f", a / b }') (goal: at most 1.3)"
echo "inputs: $inputBytes bytes; read from their files: one card $(median "${oneInput[@]}")," \
  "three cards $(median "${threeInput[@]}") (goal: the inputs' bytes once)"
