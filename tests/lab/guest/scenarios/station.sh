# The unattended station on an empty USB reader and a fixed disk: the host puts a card in, the
# station prepares it; the host ejects it and puts another in, which the station prepares too,
# and -count 2 ends the station with the summary. The fixed disk is refused with its line and
# the station goes on; a USB card that is no slot is never touched. The reader's medium is
# noticed by the station's own looks (no udev in the guest).
reader=$(empty_reader)
fixed=$(disk $((32 << 20)))
step reader echo "$reader $fixed"
station() {
  cardprep -a -f /lab/inputs/fw.sb -e /lab/inputs/extra.img -station "$reader" "$fixed" \
    -count 2 -log /tmp/cards.log >/tmp/station.out 2>&1 &
  local run=$!
  act insert rd card.img
  wait_for /tmp/station.out "$reader: done: take the card out"
  act eject rd
  wait_for /tmp/station.out "$reader: card out"
  act insert rd second.img
  wait $run
  local status=$?
  cat /tmp/station.out
  return $status
}
step station station
step station-log cat /tmp/cards.log
