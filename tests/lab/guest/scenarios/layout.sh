# A full layout, then an in-place update with another firmware, on a USB, a UAS and an SD card;
# the fixed disks written with -allow-fixed.
for card in usb:$((64 << 20)) uas:$((72 << 20)) sd:$((128 << 20)); do
  name=${card%%:*}
  device=$(disk "${card#*:}")
  step "layout-$name" cardprep -a -f /lab/inputs/fw.sb -e /lab/inputs/extra.img -d "$device"
  step "partitions-$name" partitions "$device"
  step "update-$name" cardprep -f /lab/inputs/fw2.sb -d "$device"
  step "partitions-after-update-$name" partitions "$device"
done
# The fixed disks, written when -allow-fixed is given (the list scenario sees them refused).
for fixed in piix:$((40 << 20)) ahci:$((48 << 20)) virtio:$((56 << 20)) vscsi:$((88 << 20)); do
  device=$(disk "${fixed#*:}")
  step "allow-fixed-${fixed%%:*}" cardprep -a -allow-fixed -f /lab/inputs/fw.sb -e /lab/inputs/extra.img -d "$device"
  step "partitions-${fixed%%:*}" partitions "$device"
done
