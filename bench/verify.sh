#!/usr/bin/env bash
# -verify on the simulated card at a card's reading speed: a 1 GiB card that reads at 80 MB/s
# (simcard behind a loop device), laid out with an 8 MiB firmware and a 64 MiB ext3 extra image
# (three files of 16 MiB), then verified with the same options. Measures what was read from the
# card and the wall time, against:
#   - bytes read: the planned bytes (the blocks of the regions -verify names; the card is read
#     past the page cache), and the few blocks the plan is made from (the partition table);
#   - wall time: at most 1.05 times the time dd takes to read the same ranges from the same card
#     (iflag=direct, 1 MiB requests). The simulated card seldom reaches its cap (FUSE serves one
#     request at a time, through a loop device), so dd on this card is the fair yardstick; the
#     time of those bytes at 80 MB/s is shown too;
#   - with the image's block map: the bytes read are the other regions' and the mapped bytes of
#     the image, nothing more.
#
# Usage: bench/verify.sh [-r rounds] [-p cardprep] [-s simcard]
#   -r  rounds (default 3; the medians are shown)
#   -p  the program to measure (default build/cardprep of this source tree)
#   -s  the simcard program (default build/tests/support/simcard/simcard)
# Needs root, /dev/fuse, fusermount3, losetup, mke2fs, bmaptool, dd.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The card: 1 GiB, reads at 80 MB/s; the layout before each round is written without a cap.
writeRate=0
# shellcheck source=lib/simulated_card.sh
source "$here/bench/lib/simulated_card.sh"
readOptions "r:p:s:" "$@"
needBuilt "$program" "$simcard"
needTools fusermount3 losetup mke2fs bmaptool dd
makeFirmware
makeExtraImage
bmaptool -q create -o "$extra.bmap" "$extra"  # found by the image's name
mappedBytes=$(awk -F'[<> ]+' '/<MappedBlocksCount>/ { blocks = $3 } /<BlockSize>/ { size = $3 }
  END { print blocks * size }' "$extra.bmap")

# verifyRun <options>: -verify of the card with the firmware, the extra image and these options;
# its output in $workdir/verify.log, its wall time in $runSeconds, the bytes read in $runRead.
verifyRun() {
  echo reset >"$mountPoint/stats"
  local start=$EPOCHREALTIME
  "$program" -a -f "$firmware" -e "$extra" "$@" -d "$loopDevice" -verify >"$workdir/verify.log" ||
    { cat "$workdir/verify.log" >&2; exit 1; }
  runSeconds=$(elapsed "$start" "$EPOCHREALTIME")
  runRead=$(stat_of read)
  [[ $(stat_of written) == 0 ]] || { echo "-verify wrote to the card" >&2; exit 1; }
}

# The regions of the last -verify, "first count extra" (blocks; extra 1 for the extra image's
# region), one a line.
regions() {
  sed -n 's/^\(.*\), first block \(0x[0-9a-f]*\|0\), block count \(0x[0-9a-f]*\): .*/\2 \3 \1/p' \
    "$workdir/verify.log" | while read -r first count name; do
    echo $((first)) $((count)) "$([[ $name == "the extra image" ]] && echo 1 || echo 0)"
  done
}

# plannedBytes <mapped bytes>: the bytes of the regions; with mapped bytes given, the extra
# image's region counts as those bytes instead.
plannedBytes() {
  awk -v mapped="${1:-}" 'mapped != "" && $3 == 1 { next } { blocks += $2 }
    END { print blocks * 512 + mapped }' "$workdir/regions"
}

took=() read=() planned=() byDd=() mapRead=() mapPlanned=()
for ((round = 0; round < rounds; round++)); do
  startCard
  "$program" -a -f "$firmware" -e "$extra" -nobmap -d "$loopDevice" >/dev/null
  # Closed by the layout, the loop device has dropped its page cache: reads reach the card.
  verifyRun -nobmap
  took+=("$runSeconds")
  read+=("$runRead")
  regions >"$workdir/regions"
  planned+=("$(plannedBytes)")
  # The same ranges by dd, past the page cache.
  start=$EPOCHREALTIME
  while read -r first count _; do
    dd if="$loopDevice" of=/dev/null bs=1M iflag=direct,skip_bytes,count_bytes \
      skip=$((first * 512)) count=$((count * 512)) status=none
  done <"$workdir/regions"
  byDd+=("$(elapsed "$start" "$EPOCHREALTIME")")
  # With the map: the other regions as before, and the image's mapped bytes.
  verifyRun
  mapRead+=("$runRead")
  mapPlanned+=("$(plannedBytes "$mappedBytes")")
  stopCard
done

t=$(median "${took[@]}"); r=$(median "${read[@]}"); p=$(median "${planned[@]}"); d=$(median "${byDd[@]}")
mr=$(median "${mapRead[@]}"); mp=$(median "${mapPlanned[@]}")
echo "1 GiB simulated card, 80 MB/s reads; 8 MiB firmware, 64 MiB extra image; medians of $rounds"
awk -v t="$t" -v r="$r" -v p="$p" -v d="$d" -v rr="$readRate" -v mr="$mr" -v mp="$mp" 'BEGIN {
  printf "bytes read     %12d  planned bytes %11d  %d more (goal a few blocks)\n", r, p, r - p
  printf "wall time      %9.2f s  dd, the same ranges on this card %.2f s  ratio %.3f (goal at most 1.05)\n", t, d, t / d
  printf "               %9.2f s  the planned bytes at the card speed %.2f s  ratio %.3f\n", t, p / rr, t / (p / rr)
  printf "with the map   %12d  planned bytes %11d  %d more (goal a few blocks)\n", mr, mp, mr - mp
}'
