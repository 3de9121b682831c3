# Cards pulled out (the USB device removed) while the run writes and while it reads back; the
# drives are throttled so that the pull lands mid-run.
pulled() { # pulled <device> <drive> <text to wait for>
  cardprep -a -f /lab/inputs/fw.sb -e /lab/inputs/big.img -d "$1" >/tmp/run.out 2>&1 &
  local run=$!
  wait_for /tmp/run.out "$3"
  act pull "$2"
  local start=$(cut -d. -f1 /proc/uptime)
  wait $run
  local status=$?
  cat /tmp/run.out
  echo "seconds after the pull: $(($(cut -d. -f1 /proc/uptime) - start))"
  return $status
}
a=$(disk $((64 << 20)))
b=$(disk $((72 << 20)))
step pulled-writing pulled "$a" p1 "Writing Extra Data"
step pulled-reading-back pulled "$b" p2 "write 100%"
c=$(disk $((80 << 20)))
d=$(disk $((88 << 20)))
step names echo "$c $d"
cards_pulled() {
  cardprep -a -f /lab/inputs/fw.sb -e /lab/inputs/big.img -cards "$c" "$d" >/tmp/cards.out 2>&1 &
  local run=$!
  wait_for /tmp/cards.out "$c: Writing Extra Data"
  act pull p3
  wait $run
  local status=$?
  cat /tmp/cards.out
  return $status
}
step cards-one-pulled cards_pulled
