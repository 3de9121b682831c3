# -list and -list -json of every kind of disk, and -i through SCSI pass-through on a USB card.
step list cardprep -list
step json cardprep -list -json
step info-usb cardprep -i -f /lab/inputs/fw.sb -d "$(disk $((64 << 20)))"
step info-uas cardprep -i -f /lab/inputs/fw.sb -d "$(disk $((72 << 20)))"
step info-sd cardprep -i -f /lab/inputs/fw.sb -d /dev/mmcblk0
# Which driver holds each USB disk (usb-storage or uas), by the disk's size.
usb_drivers() {
  local d
  for d in /sys/block/sd*; do
    echo "$(($(cat "$d/size") * 512)) $(basename "$(readlink -f "$d/device/../../../driver")")"
  done
}
step drivers usb_drivers
# The fixed disks refused by a run that writes (the host finds them unchanged).
for fixed in piix:$((40 << 20)) ahci:$((48 << 20)) virtio:$((56 << 20)) vscsi:$((88 << 20)); do
  step "refused-${fixed%%:*}" cardprep -a -f /lab/inputs/fw.sb -d "$(disk "${fixed#*:}")"
done
# The SCSI pass-through test that finds no real device on a build machine, here on the USB and
# SCSI disks.
if [ -x /bin/test_device ]; then
  step scsi-generic-io test_device --gtest_color=no --gtest_filter='ScsiGenericIo.*'
fi
