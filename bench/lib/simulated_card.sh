# shellcheck shell=bash disable=SC2034,SC2154  # the variables it sets and reads are the scripts'
# Sourced by the benchmarks that run on the simulated card, after they set $here (the source
# tree). Before sourcing, set $cardBytes, $writeRate and $readRate if wanted (the card started
# by startCard); it makes $workdir (removed on exit) and gives:
#   readOptions  the options every such benchmark takes, with their defaults
#   usage        the script's usage lines
#   needBuilt    ends the script, naming the first of its arguments that is not built
#   needTools    ends the script, naming the first of its arguments that is not installed
#   makeFirmware, makeExtraImage  the inputs most of them write
#   startCard    a fresh card (simcard behind a loop device, $loopDevice), all zero
#   stopCard     detaches and unmounts it
#   timedRun     a full layout on a fresh card, timed, with the card's counters
#   stat_of      a counter of the card's stats file (written, read)
#   startCardNamed, stopCardNamed, stat_at  the same for several cards at once, by name
#   elapsed      the seconds between two readings of $EPOCHREALTIME
#   median       the median of its arguments

# usage: the script's "Usage:" line and the comment lines that follow it, on standard error.
usage() { sed -n '/^# Usage:/,/^[^#]/{/^#/p}' "$0" >&2; }

# readOptions <letters> "$@": the options named by the getopts letters given, of -r rounds (3),
# -p the program to measure ($here/build/cardprep), -s the simcard program
# ($here/build/tests/support/simcard/simcard) and -b the folder of the built benchmarks
# ($here/build/bench), into $rounds, $program, $simcard and $benchDir. Any other option shows
# the usage and ends the script.
readOptions() {
  local letters=$1 option
  shift
  rounds=3
  program="$here/build/cardprep"
  simcard="$here/build/tests/support/simcard/simcard"
  benchDir="$here/build/bench"
  OPTIND=1
  while getopts "$letters" option; do
    case "$option" in
      r) rounds=$OPTARG ;;
      p) program=$OPTARG ;;
      s) simcard=$OPTARG ;;
      b) benchDir=$OPTARG ;;
      *) usage; exit 2 ;;
    esac
  done
}

needBuilt() {
  local file
  for file in "$@"; do
    [[ -x "$file" ]] || { echo "no program at $file (build it first)" >&2; exit 1; }
  done
}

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
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# makeFirmware: $firmware, 8 MiB of random bytes.
makeFirmware() {
  firmware="$workdir/firmware.sb"
  head -c 8M /dev/urandom >"$firmware"
}

# makeExtraImage: $extra, a 64 MiB ext3 image holding three files of 16 MiB of random bytes.
makeExtraImage() {
  local i
  extra="$workdir/extra.ext3"
  mkdir -p "$workdir/files"
  for i in 1 2 3; do head -c 16M /dev/urandom >"$workdir/files/data$i.bin"; done
  mke2fs -q -F -t ext3 -d "$workdir/files" "$extra" 64M
}

# timedRun <arguments>: a full layout of a fresh card (startCard; the caller stops it) by the
# program with the firmware $firmware and the arguments given, its output in $workdir/run.log;
# a failed run shows that output and ends the script. Leaves the run's wall time in
# $runSeconds and the bytes it wrote to the card and read from it in $runWritten and $runRead.
timedRun() {
  startCard
  echo reset >"$mountPoint/stats"
  local start=$EPOCHREALTIME
  "$program" -a -f "$firmware" -d "$loopDevice" "$@" >"$workdir/run.log" ||
    { cat "$workdir/run.log" >&2; exit 1; }
  runSeconds=$(elapsed "$start" "$EPOCHREALTIME")
  runWritten=$(stat_of written)
  runRead=$(stat_of read)
}
