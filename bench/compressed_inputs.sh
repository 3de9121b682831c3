#!/usr/bin/env bash
# Compressed inputs and block maps on the simulated card: a 1 GiB card that writes at 40 MB/s and
# reads at 80 MB/s (simcard behind a loop device), an 8 MiB firmware and a 64 MiB ext4 extra
# image holding 24 MiB of files. Measures, in medians of the rounds:
#   - the run with the image compressed by zstd against the same run on the plain image (goal:
#     at most 1.15 times its wall time): the decompressor reads ahead of the card;
#   - the run with the image's block map (made by bmaptool) against the run without it: bytes
#     written (goal: the layout's blocks plus the mapped bytes, within 1 %) and wall time (in
#     proportion to the bytes);
#   - decompression throughput of each format (gzip, xz, zstd, bzip2) as a run reads it
#     (build/bench/input_decode, a 128 MiB image) against the format's own tool piped into dd, as a ratio.
#
# Usage: bench/compressed_inputs.sh [-r rounds] [-p cardprep] [-s simcard] [-b bench dir]
# Needs root, /dev/fuse, fusermount3, losetup, mkfs.ext4, bmaptool, gzip, xz, zstd, bzip2.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The card: 1 GiB, 40 MB/s writes, 80 MB/s reads (the library's defaults).
# shellcheck source=lib/simulated_card.sh
source "$here/bench/lib/simulated_card.sh"
readOptions "r:p:s:b:" "$@"
needBuilt "$program" "$simcard" "$benchDir/input_decode"
needTools fusermount3 losetup mkfs.ext4 bmaptool gzip xz zstd bzip2 du

# The inputs: random data compresses to nothing, so the image's files are half random, half text.
makeFirmware
extra="$workdir/rootfs.ext4"
mkdir -p "$workdir/files"
for i in 1 2 3; do
  head -c 4M /dev/urandom >"$workdir/files/data$i.bin"
  seq 1 600000 >"$workdir/files/text$i.txt"; truncate -s 4M "$workdir/files/text$i.txt"
done
mkfs.ext4 -q -F -d "$workdir/files" "$extra" 64M
zstd -q -f -o "$extra.zst" "$extra"
bmaptool -q create -o "$workdir/rootfs.bmap" "$extra"

plain=() zst=() mapped=() mappedWritten=() plainWritten=()
for ((round = 0; round < rounds; round++)); do
  timedRun -e "$extra" -nobmap; stopCard; plain+=("$runSeconds"); plainWritten+=("$runWritten")
  timedRun -e "$extra.zst" -nobmap; stopCard; zst+=("$runSeconds")
  timedRun -e "$extra" -bmap "$workdir/rootfs.bmap"; stopCard
  mapped+=("$runSeconds"); mappedWritten+=("$runWritten")
done

# What the layout needs without the extra image's data: the same run with an empty map's image.
imageBytes=$(stat -c %s "$extra")
mappedBytes=$(sed -n 's:.*<MappedBlocksCount> *\([0-9]*\) *</MappedBlocksCount>.*:\1:p' "$workdir/rootfs.bmap")
blockSize=$(sed -n 's:.*<BlockSize> *\([0-9]*\) *</BlockSize>.*:\1:p' "$workdir/rootfs.bmap")
mappedBytes=$((mappedBytes * blockSize))

p=$(median "${plain[@]}"); z=$(median "${zst[@]}"); m=$(median "${mapped[@]}")
pw=$(median "${plainWritten[@]}"); mw=$(median "${mappedWritten[@]}")
echo "1 GiB simulated card, 40 MB/s writes, 80 MB/s reads; 8 MiB firmware, 64 MiB ext4 image; medians of $rounds"
awk -v p="$p" -v z="$z" -v m="$m" -v pw="$pw" -v mw="$mw" -v ib="$imageBytes" -v mb="$mappedBytes" 'BEGIN {
  layout = pw - ib
  printf "zstd image     %7.2f s  plain image %7.2f s  ratio %.3f (goal at most 1.15)\n", z, p, z / p
  printf "block map      bytes written %11d  layout %11d + mapped %11d  ratio %.4f (goal within 1 %%)\n", mw, layout, mb, mw / (layout + mb)
  printf "               %7.2f s  without the map %7.2f s  time ratio %.3f  bytes ratio %.3f\n", m, p, m / p, mw / pw
}'

# Decompression throughput against each format's own tool piped into dd.
big="$workdir/big.img"
cat "$extra" "$extra" >"$big"
declare -A compressed=([gzip]="$big.gz" [xz]="$big.xz" [zstd]="$big.zst" [bzip2]="$big.bz2")
gzip -k -f "$big"; xz -k -f -T1 "$big"; zstd -q -f "$big"; bzip2 -k -f "$big"
bigBytes=$(stat -c %s "$big")
echo "decompression of a 128 MiB image, MB/s of uncompressed data (10^6 bytes a second)"
for format in gzip xz zstd bzip2; do
  file=${compressed[$format]}
  ours=$("$benchDir/input_decode" --benchmark_format=csv "$file" 2>/dev/null |
    awk -F, '/^"decode/ { print $6 / 1e6 }')
  toolTimes=()
  for ((round = 0; round < rounds; round++)); do
    start=$EPOCHREALTIME
    case $format in
      gzip) gzip -dc "$file" ;;
      xz) xz -dc -T1 "$file" ;;
      zstd) zstd -dcq "$file" ;;
      bzip2) bzip2 -dc "$file" ;;
    esac | dd of=/dev/null bs=1M status=none
    toolTimes+=("$(elapsed "$start" "$EPOCHREALTIME")")
  done
  theirs=$(awk -v b="$bigBytes" -v t="$(median "${toolTimes[@]}")" 'BEGIN { print b / t / 1e6 }')
  awk -v f="$format" -v o="$ours" -v t="$theirs" 'BEGIN {
    printf "%-6s cardprep %8.1f  %s -dc | dd %8.1f  ratio %.2f\n", f, o, f, t, o / t }'
done
