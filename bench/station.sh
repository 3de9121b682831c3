#!/usr/bin/env bash
# The unattended station (-station) on simulated cards of 256 MiB that write at 20 MB/s and read
# at 40 MB/s (simcard behind loop devices), an 8 MiB firmware and a 64 MiB ext3 extra image. A
# card is put in by making the slot's link (in the work folder) lead to its loop device, as a
# card's node appears. Measures, in medians of the rounds:
#   - from a card put in to its "card in" line: the time to notice it plus the half second it
#     must be seen the same (goal: noticed within 0.5 s, so "card in" within 1 s);
#   - from "card in" to the card's first write, against a -d run's start to its first write
#     (goal: no more);
#   - two slots with cards put in 1 s apart: from the first put in to both done, against a
#     station's one card alone from put in to done (goal: at most the one alone plus 1 s).
#
# Usage: bench/station.sh [-r rounds] [-p cardprep] [-s simcard]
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

# waitFor <file> <text>: until the file holds the text; sets $seenAt to $EPOCHREALTIME then.
waitFor() {
  until grep -qF -- "$2" "$1" 2>/dev/null; do sleep 0.005; done
  seenAt=$EPOCHREALTIME
}
# firstWrite <name>: until the card has taken a write; sets $seenAt.
firstWrite() {
  until [[ "$(stat_at "$1" written)" != 0 ]]; do sleep 0.005; done
  seenAt=$EPOCHREALTIME
}

# alone: a -d run on a fresh card; sets $aloneFirst (start to first write) and $aloneTotal.
alone() {
  startCardNamed single "$cardSize" "$cardWrite" "$cardRead"
  echo reset >"$workdir/mount-single/stats"
  local start=$EPOCHREALTIME
  "$program" -a -f "$firmware" -e "$extra" -d "${cardLoops[single]}" >"$workdir/alone.log" &
  local pid=$!
  firstWrite single
  aloneFirst=$(elapsed "$start" "$seenAt")
  wait "$pid" || { cat "$workdir/alone.log" >&2; exit 1; }
  aloneTotal=$(elapsed "$start" "$EPOCHREALTIME")
  stopCardNamed single
}

# stationAlone: a station with one slot and one card; sets $stationOne (put in to done).
stationAlone() {
  local out="$workdir/station-one.log" slot="$workdir/slot-one"
  rm -f "$slot"
  startCardNamed one "$cardSize" "$cardWrite" "$cardRead"
  "$program" -a -f "$firmware" -e "$extra" -station "$slot" -count 1 >"$out" &
  local pid=$!
  sleep 0.5
  local put=$EPOCHREALTIME
  ln -s "${cardLoops[one]}" "$slot"
  waitFor "$out" "$slot: done: take the card out"
  stationOne=$(elapsed "$put" "$seenAt")
  wait "$pid" || { cat "$out" >&2; exit 1; }
  stopCardNamed one
}

# station: two slots, a card put into the first, the second 1 s later; sets $noticed (put in to
# "card in"), $firstWriteAfter ("card in" to first write), $soloDone (put in to done, first
# card) and $bothDone (first put in to both done).
station() {
  local out="$workdir/station.log" slotA="$workdir/slot-a" slotB="$workdir/slot-b"
  rm -f "$slotA" "$slotB"
  startCardNamed a "$cardSize" "$cardWrite" "$cardRead"
  startCardNamed b "$cardSize" "$cardWrite" "$cardRead"
  echo reset >"$workdir/mount-a/stats"
  "$program" -a -f "$firmware" -e "$extra" -station "$slotA" "$slotB" -count 2 >"$out" &
  local pid=$!
  sleep 0.5  # the station reads its inputs and looks at the empty slots
  local putA=$EPOCHREALTIME
  ln -s "${cardLoops[a]}" "$slotA"
  waitFor "$out" "$slotA: card in: "
  noticed=$(elapsed "$putA" "$seenAt")
  local cardIn=$seenAt
  firstWrite a
  firstWriteAfter=$(elapsed "$cardIn" "$seenAt")
  sleep "$(awk -v a="$putA" -v b="$EPOCHREALTIME" 'BEGIN { w = 1 - (b - a); print (w > 0 ? w : 0) }')"
  ln -s "${cardLoops[b]}" "$slotB"
  waitFor "$out" "$slotA: done: take the card out"
  soloDone=$(elapsed "$putA" "$seenAt")
  waitFor "$out" "$slotB: done: take the card out"
  bothDone=$(elapsed "$putA" "$seenAt")
  wait "$pid" || { cat "$out" >&2; exit 1; }
  stopCardNamed a
  stopCardNamed b
}

noticedAll=() firstAll=() aloneFirstAll=() soloAll=() bothAll=() aloneAll=() oneAll=()
for ((round = 0; round < rounds; round++)); do
  alone
  aloneFirstAll+=("$aloneFirst")
  aloneAll+=("$aloneTotal")
  stationAlone
  oneAll+=("$stationOne")
  station
  noticedAll+=("$noticed")
  firstAll+=("$firstWriteAfter")
  soloAll+=("$soloDone")
  bothAll+=("$bothDone")
done

echo "put in to \"card in\": $(median "${noticedAll[@]}") s, of which 0.5 s is the settling" \
  "(goal: noticed within 0.5 s, \"card in\" within 1 s)"
echo "\"card in\" to the first write: $(median "${firstAll[@]}") s; a -d run's start to its" \
  "first write: $(median "${aloneFirstAll[@]}") s (goal: no more)"
echo "two cards put in 1 s apart, both done: $(median "${bothAll[@]}") s after the first" \
  "(the first of them done after $(median "${soloAll[@]}") s); one card alone in a station:" \
  "$(median "${oneAll[@]}") s from put in to done; a -d run alone: $(median "${aloneAll[@]}") s" \
  "(goal: both done at most 1 s after one card alone)"
