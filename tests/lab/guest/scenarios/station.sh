# The unattended station on an empty USB reader, an SD slot and a fixed disk: the SD card in the
# slot at the start is prepared; the host puts a card into the reader, ejects it and puts
# another in, each prepared; the host ejects the SD card (its node goes) and puts another in
# (the node comes back), prepared too; -count 4 ends the station with the summary. The fixed
# disk is refused with its line and the station goes on; a USB card that is no slot is never
# touched. Media are noticed by the station's own looks (no udev in the guest).
reader=$(empty_reader)
fixed=$(disk $((32 << 20)))
sd=/dev/mmcblk0
step reader echo "$reader $fixed"
station() {
  cardprep -a -f /lab/inputs/fw.sb -e /lab/inputs/extra.img -station "$reader" "$sd" "$fixed" \
    -count 4 -log /tmp/cards.log >/tmp/station.out 2>&1 &
  local run=$!
  wait_for /tmp/station.out "$sd: done: take the card out"
  act insert rd card.img
  wait_for /tmp/station.out "$reader: done: take the card out"
  act eject rd
  wait_for /tmp/station.out "$reader: card out"
  act insert rd second.img
  act eject sd
  wait_for /tmp/station.out "$sd: card out"
  act insert sd sd2.img
  wait $run
  local status=$?
  cat /tmp/station.out
  return $status
}
step station station
step station-log cat /tmp/cards.log
