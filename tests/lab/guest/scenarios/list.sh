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
