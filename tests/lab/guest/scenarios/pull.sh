# Cards pulled out (the USB device removed) while the run writes and while it reads back; the
# drives are throttled so that the pull lands mid-run.
# reading_back <disk>: waits until the disk only reads: between two looks its sectors read grew
# and its sectors written did not (the run's last writes may still be on their way after it
# printed "write 100%").
reading_back() {
  local stat=/sys/block/${1#/dev/}/stat tries=0 read written last_read=-1 last_written=-1
  while [ $tries -lt 300 ]; do
    read -r _ _ read _ _ _ written _ <"$stat"
    [ "$written" = "$last_written" ] && [ "$read" -gt "$last_read" ] && [ "$last_read" -ge 0 ] && return
    last_read=$read
    last_written=$written
    sleep 0.2
    tries=$((tries + 1))
  done
}
pulled() { # pulled <device> <drive> <text to wait for> [reading-back]
  cardprep -a -f /lab/inputs/fw.sb -e /lab/inputs/big.img -d "$1" >/tmp/run.out 2>&1 &
  local run=$!
  wait_for /tmp/run.out "$3"
  [ -z "$4" ] || reading_back "$1"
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
step pulled-reading-back pulled "$b" p2 "write 100%" reading-back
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
