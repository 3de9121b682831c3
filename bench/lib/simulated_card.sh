# Sourced by the benchmarks that run on the simulated card. Before sourcing, set $simcard (the
# simcard program) and, if wanted, $cardBytes, $writeRate and $readRate; it makes $workdir
# (removed on exit) and gives:
#   startCard  a fresh card (simcard behind a loop device, $loopDevice), all zero
#   stopCard   detaches and unmounts it
#   stat_of    a counter of the card's stats file (written, read)
#   median     the median of its arguments
#   needTools  ends the script, naming the first of its arguments that is not installed
needTools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
  done
}

: "${cardBytes:=$((1024 * 1024 * 1024))}"
: "${writeRate:=40000000}"
: "${readRate:=80000000}"

workdir=$(mktemp -d /var/tmp/cardprep-simcard.XXXXXX)
mountPoint="$workdir/mount"
loopDevice=""
simcardPid=""
stopCard() {
  if [[ -n "$loopDevice" ]]; then losetup -d "$loopDevice" 2>/dev/null || true; loopDevice=""; fi
  if [[ -n "$simcardPid" ]]; then
    fusermount3 -u "$mountPoint" 2>/dev/null || true
    wait "$simcardPid" 2>/dev/null || true
    simcardPid=""
  fi
}
cleanup() { stopCard; rm -rf "$workdir"; }
trap cleanup EXIT

startCard() {
  rm -f "$workdir/backing"
  mkdir -p "$mountPoint"
  "$simcard" --capacity "$cardBytes" --backing "$workdir/backing" --write-rate "$writeRate" \
    --read-rate "$readRate" "$mountPoint" 2>"$workdir/simcard.log" &
  simcardPid=$!
  for _ in $(seq 200); do
    grep -q " $mountPoint " /proc/self/mountinfo && break
    sleep 0.05
  done
  loopDevice=$(losetup -f --show "$mountPoint/card")
}

stat_of() { awk -v name="$1" '$1 == name { print $2 }' "$mountPoint/stats"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
