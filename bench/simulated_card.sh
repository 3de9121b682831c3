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
# The card: 1 GiB, 40 MB/s writes, 80 MB/s reads (the library's defaults).
# shellcheck source=lib/simulated_card.sh
source "$here/bench/lib/simulated_card.sh"
readOptions "r:p:s:" "$@"
needBuilt "$program" "$simcard"
needTools fusermount3 losetup mke2fs du
makeFirmware
makeExtraImage

# What the layout needs: the blocks the same layout leaves allocated in a sparse file behind a
# plain loop device. A block device gets its zero runs written as data (an image file gets them
# as holes), so this counts every block the layout writes, each once.
truncate -s "$cardBytes" "$workdir/image.img"
plainLoop=$(losetup -f --show "$workdir/image.img")
"$program" -a -f "$firmware" -e "$extra" -d "$plainLoop" >/dev/null ||
  { losetup -d "$plainLoop"; exit 1; }
losetup -d "$plainLoop"
needed=$(du --block-size=1 "$workdir/image.img" | cut -f1)

written=() readBack=() took=() ideal=() byDd=()
for ((round = 0; round < rounds; round++)); do
  timedRun -e "$extra"
  written+=("$runWritten")
  readBack+=("$runRead")
  took+=("$runSeconds")
  ideal+=("$(awk -v w="$runWritten" -v r="$runRead" -v wr="$writeRate" -v rr="$readRate" \
    'BEGIN { printf "%.3f", w / wr + r / rr }')")
  # The same bytes by dd on this card.
  start=$EPOCHREALTIME
  dd if=/dev/zero of="$loopDevice" bs=1M count=$((runWritten / 1048576)) oflag=direct status=none
  dd if="$loopDevice" of=/dev/null bs=1M count=$((runRead / 1048576)) iflag=direct status=none
  byDd+=("$(elapsed "$start" "$EPOCHREALTIME")")
  stopCard
done

w=$(median "${written[@]}"); r=$(median "${readBack[@]}"); t=$(median "${took[@]}"); i=$(median "${ideal[@]}")
d=$(median "${byDd[@]}")
echo "1 GiB simulated card, 40 MB/s writes, 80 MB/s reads; 8 MiB firmware, 64 MiB extra image; medians of $rounds"
awk -v n="$needed" -v w="$w" -v r="$r" -v t="$t" -v i="$i" -v d="$d" 'BEGIN {
  printf "bytes written  %12d  layout needs %12d  ratio %.4f (goal within 1 %%)\n", w, n, w / n
  printf "bytes read     %12d  bytes written %11d  ratio %.3f (goal at most 1.1)\n", r, w, r / w
  printf "wall time      %9.2f s  at the card speeds %.2f s  ratio %.3f (goal at most 1.3)\n", t, i, t / i
  printf "               %9.2f s  dd, the same bytes on this card %.2f s  ratio %.3f\n", t, d, t / d
}'
