# A full layout, then an in-place update with another firmware, on a USB, a UAS and an SD card;
# the fixed disks refused, then one written with -allow-fixed.
for card in usb:$((64 << 20)) uas:$((72 << 20)) sd:$((128 << 20)); do
  name=${card%%:*}
  device=$(disk "${card#*:}")
  step "layout-$name" cardprep -a -f /lab/inputs/fw.sb -e /lab/inputs/extra.img -d "$device"
  step "partitions-$name" partitions "$device"
  step "update-$name" cardprep -f /lab/inputs/fw2.sb -d "$device"
  step "partitions-after-update-$name" partitions "$device"
done
for fixed in piix:$((40 << 20)) ahci:$((48 << 20)) virtio:$((56 << 20)) vscsi:$((88 << 20)); do
  step "refused-${fixed%%:*}" cardprep -a -f /lab/inputs/fw.sb -d "$(disk "${fixed#*:}")"
done
step allow-fixed-ahci cardprep -a -allow-fixed -f /lab/inputs/fw.sb -e /lab/inputs/extra.img -d "$(disk $((48 << 20)))"
step partitions-ahci partitions "$(disk $((48 << 20)))"
