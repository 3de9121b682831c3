#!/usr/bin/env bash
# A full layout on the simulated card at a card's speeds: a 1 GiB card that writes at 40 MB/s
# and reads at 80 MB/s (simcard behind a loop device), an 8 MiB firmware and a 64 MiB ext3
# extra image. Measures what reached the card and the wall time, against:
#   - bytes written: within 1 % of what the layout needs (the blocks the same layout leaves
#     allocated in a sparse file behind a plain loop device, as du counts them);
#   - bytes read: at most 1.1 times the bytes written (the read-back reads what was written
#     once; the capacity probe and the checks add a few blocks);
#   - wall time: at most 1.3 times what those bytes take at those speeds. The simulated card
#     seldom reaches its caps (FUSE serves one request at a time, through a loop device), so
#     the same bytes are also timed with dd (oflag=direct writes, iflag=direct reads in 1 MiB
#     requests) on the same card: what this card really takes for them.
#
# Usage: bench/simulated_card.sh [-r rounds] [-p cardprep] [-s simcard]
#   -r  rounds (default 3; the medians are shown)
#   -p  the program to measure (default build/cardprep of this source tree)
#   -s  the simcard program (default build/tests/support/simcard/simcard)
# Needs root, /dev/fuse, fusermount3, losetup, mke2fs, du.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=3
program="$here/build/cardprep"
simcard="$here/build/tests/support/simcard/simcard"
while getopts "r:p:s:" option; do
  case "$option" in
    r) rounds=$OPTARG ;;
    p) program=$OPTARG ;;
    s) simcard=$OPTARG ;;
    *) sed -n '11,15p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
  esac
done
[[ -x "$program" && -x "$simcard" ]] || { echo "build cardprep and simcard first" >&2; exit 1; }
# The card: 1 GiB, 40 MB/s writes, 80 MB/s reads (the library's defaults).
# shellcheck source=lib/simulated_card.sh
source "$here/bench/lib/simulated_card.sh"
needTools fusermount3 losetup mke2fs du

firmware="$workdir/firmware.sb"
extra="$workdir/extra.ext3"
head -c 8M /dev/urandom >"$firmware"
mkdir -p "$workdir/files"
for i in 1 2 3; do head -c 16M /dev/urandom >"$workdir/files/data$i.bin"; done
mke2fs -q -F -t ext3 -d "$workdir/files" "$extra" 64M

# What the layout needs: the blocks the same layout leaves allocated in a sparse file behind a
# plain loop device. A block device gets its zero runs written as data (an image file gets them
# as holes), so this counts every block the layout writes, each once.
truncate -s "$cardBytes" "$workdir/image.img"
plainLoop=$(losetup -f --show "$workdir/image.img")
"$program" -a -f "$firmware" -e "$extra" -d "$plainLoop" >/dev/null ||
  { losetup -d "$plainLoop"; exit 1; }
losetup -d "$plainLoop"
needed=$(du --block-size=1 "$workdir/image.img" | cut -f1)

written=() read=() took=() ideal=() byDd=()
for ((round = 0; round < rounds; round++)); do
  startCard
  echo reset >"$mountPoint/stats"
  start=$EPOCHREALTIME
  "$program" -a -f "$firmware" -e "$extra" -d "$loopDevice" >"$workdir/run.log" ||
    { cat "$workdir/run.log" >&2; exit 1; }
  end=$EPOCHREALTIME
  written+=("$(stat_of written)")
  read+=("$(stat_of read)")
  took+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  ideal+=("$(awk -v w="${written[-1]}" -v r="${read[-1]}" -v wr="$writeRate" -v rr="$readRate" \
    'BEGIN { printf "%.3f", w / wr + r / rr }')")
  # The same bytes by dd on this card.
  start=$EPOCHREALTIME
  dd if=/dev/zero of="$loopDevice" bs=1M count=$((written[-1] / 1048576)) oflag=direct status=none
  dd if="$loopDevice" of=/dev/null bs=1M count=$((read[-1] / 1048576)) iflag=direct status=none
  end=$EPOCHREALTIME
  byDd+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  stopCard
done

w=$(median "${written[@]}"); r=$(median "${read[@]}"); t=$(median "${took[@]}"); i=$(median "${ideal[@]}")
d=$(median "${byDd[@]}")
echo "1 GiB simulated card, 40 MB/s writes, 80 MB/s reads; 8 MiB firmware, 64 MiB extra image; medians of $rounds"
awk -v n="$needed" -v w="$w" -v r="$r" -v t="$t" -v i="$i" -v d="$d" 'BEGIN {
  printf "bytes written  %12d  layout needs %12d  ratio %.4f (goal within 1 %%)\n", w, n, w / n
  printf "bytes read     %12d  bytes written %11d  ratio %.3f (goal at most 1.1)\n", r, w, r / w
  printf "wall time      %9.2f s  at the card speeds %.2f s  ratio %.3f (goal at most 1.3)\n", t, i, t / i
  printf "               %9.2f s  dd, the same bytes on this card %.2f s  ratio %.3f\n", t, d, t / d
}'
