#!/usr/bin/env bash
# Builds cardprep and prepares a demo card image with it: a generated sample firmware and an
# ext3 extra image go onto a 256 MiB card image file; then the card is reported on (-i) and its
# partition table shown. Everything the demo makes is in demo/ (ignored by git).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(g++ cmake ninja-build e2fsprogs fdisk zlib1g-dev liblzma-dev libzstd-dev libbz2-dev
  libexpat1-dev libssl-dev libxxhash-dev)
scripts/install-missing.sh "${PACKAGES[@]}"
export PATH="$PATH:/usr/sbin:/sbin"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARDPREP_TESTS=OFF -DCARDPREP_BENCH=OFF >/dev/null
cmake --build build -j 2 --target cardprep

mkdir -p demo
rm -rf demo/rootfs demo/card.img

# A sample boot stream of 300 KiB: a 64-byte header (magic, then the two version numbers 1.2.3
# as 16-bit little-endian parts in 4-byte slots at 36 and 48), then filler.
{
  printf 'DEMO'
  head -c 32 /dev/zero
  printf '\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00'
  printf '\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00'
  head -c 4 /dev/zero
  (yes 'cardprep demo firmware payload' || true) | head -c $((300 * 1024 - 64))
} >demo/firmware.bin

# An 8 MiB ext3 file system with a few files, for the extra (third) partition.
mkdir -p demo/rootfs/etc
echo "cardprep demo" >demo/rootfs/etc/hostname
echo "Prepared by scripts/demo.sh" >demo/rootfs/README
mke2fs -q -F -t ext3 -L demo-root -d demo/rootfs demo/rootfs.ext3 8M

run() {
  echo
  echo "\$ $*"
  "$@"
}

# A fresh card holds no partitions yet, so -a lays it out anew (the extra image needs a third
# partition to go to). -size creates the sparse 256 MiB image file.
run build/cardprep -f demo/firmware.bin -e demo/rootfs.ext3 -a -d ./demo/card.img -size 256M
run build/cardprep -f demo/firmware.bin -d ./demo/card.img -i
run sfdisk --dump demo/card.img
run fdisk -l demo/card.img
