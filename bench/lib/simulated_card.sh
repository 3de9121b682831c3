# Sourced by the benchmarks that run on the simulated card. Before sourcing, set $simcard (the
# simcard program) and, if wanted, $cardBytes, $writeRate and $readRate; it makes $workdir
# (removed on exit) and gives:
#   startCard  a fresh card (simcard behind a loop device, $loopDevice), all zero
#   stopCard   detaches and unmounts it
#   stat_of    a counter of the card's stats file (written, read)
#   startCardNamed, stopCardNamed, stat_at  the same for several cards at once, by name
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
# Cards by name: their mount point, simcard's process and loop device ("" for a card file used
# as a plain file).
declare -A cardPids=() cardLoops=()

# stopCardNamed <name>: detaches and unmounts it.
stopCardNamed() {
  local name=$1
  if [[ -n "${cardLoops[$name]:-}" ]]; then losetup -d "${cardLoops[$name]}" 2>/dev/null || true; fi
  if [[ -n "${cardPids[$name]:-}" ]]; then
    fusermount3 -u "$workdir/mount-$name" 2>/dev/null || true
    wait "${cardPids[$name]}" 2>/dev/null || true
  fi
  unset "cardPids[$name]" "cardLoops[$name]"
}
stopCard() { stopCardNamed card; loopDevice=""; }
cleanup() {
  local name
  for name in "${!cardPids[@]}"; do stopCardNamed "$name"; done
  rm -rf "$workdir"
}
trap cleanup EXIT

# startCardNamed <name> <capacity> <write rate> <read rate> [plain]: a fresh card, all zero,
# mounted at $workdir/mount-<name> (its stats file there); behind a loop device
# (${cardLoops[<name>]}) unless "plain" asks for the card file alone.
startCardNamed() {
  local name=$1 capacity=$2 write=$3 read=$4 plain=${5:-}
  local mount="$workdir/mount-$name"
  rm -f "$workdir/backing-$name"
  mkdir -p "$mount"
  "$simcard" --capacity "$capacity" --backing "$workdir/backing-$name" --write-rate "$write" \
    --read-rate "$read" "$mount" 2>"$workdir/simcard-$name.log" &
  cardPids[$name]=$!
  for _ in $(seq 200); do
    grep -q " $mount " /proc/self/mountinfo && break
    sleep 0.05
  done
  cardLoops[$name]=""
  if [[ -z "$plain" ]]; then
    cardLoops[$name]=$(losetup -f --show "$mount/card")
  fi
}
startCard() {
  startCardNamed card "$cardBytes" "$writeRate" "$readRate"
  loopDevice=${cardLoops[card]}
  ln -sfn "$workdir/mount-card" "$mountPoint"
}

# stat_at <name> <counter>: a counter of the card's stats file (written, read).
stat_at() { awk -v name="$2" '$1 == name { print $2 }' "$workdir/mount-$1/stats"; }
stat_of() { awk -v name="$1" '$1 == name { print $2 }' "$mountPoint/stats"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
