#!/usr/bin/env bash
# How long -list takes with a dozen disks: twelve 64 MiB card images on loop devices (each
# prepared, so that every listed card is opened and its first block read), besides whatever
# disks the machine has. Prints the median wall time of -list and of -list -json over the
# rounds (goal: well under a second).
#
# Usage: bench/card_list.sh [-r rounds] [-p cardprep]
# Needs root and losetup.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=20
program="$here/build/cardprep"
while getopts "r:p:" option; do
  case "$option" in
    r) rounds=$OPTARG ;;
    p) program=$OPTARG ;;
    *) sed -n '7,8p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
  esac
done
command -v losetup >/dev/null || { echo "missing: losetup" >&2; exit 1; }

workdir=$(mktemp -d /var/tmp/cardprep-list.XXXXXX)
loops=()
cleanup() {
  local loop
  for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null || true; done
  rm -rf "$workdir"
}
trap cleanup EXIT

head -c 300000 /dev/urandom >"$workdir/fw.bin"
for i in $(seq 1 12); do
  "$program" -f "$workdir/fw.bin" -d "$workdir/card$i.img" -size 64M >/dev/null
  loops+=("$(losetup -f --show "$workdir/card$i.img")")
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The wall time of one run in milliseconds.
timed() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

listed=$("$program" -list | wc -l)
text=() json=()
for _ in $(seq 1 "$rounds"); do
  text+=("$(timed "$program" -list)")
  json+=("$(timed "$program" -list -json)")
done
echo "disks listed: $listed"
echo "-list: median $(median "${text[@]}") ms over $rounds rounds"
echo "-list -json: median $(median "${json[@]}") ms over $rounds rounds"
