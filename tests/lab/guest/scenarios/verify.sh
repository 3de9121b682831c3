# -verify on a USB card and the SD card laid out here: each matches with the run's options;
# the USB card's FAT partition mounted read-only while it is verified stays mounted; used
# read-write (a file copied, unmounted) it is formatted as planned, in use since; a byte of the
# firmware changed with dd, the card differs at that block.
full="-a -f /lab/inputs/fw.sb -e /lab/inputs/extra.img"
usb=$(disk $((64 << 20)))
# shellcheck disable=SC2086  # $full is the run's options, one word each
for card in "usb:$usb" sd:/dev/mmcblk0; do
  name=${card%%:*}
  device=${card#*:}
  step "layout-$name" cardprep $full -d "$device"
  step "verify-$name" cardprep $full -d "$device" -verify
done
# shellcheck disable=SC2086
verify_usb() { cardprep $full -d "$usb" -verify; }
step mount-ro mount -t vfat -o ro "${usb}1" /mnt
step verify-mounted verify_usb
step still-mounted awk -v p="${usb}1" '$1 == p { print $2, substr($4, 1, 2) }' /proc/mounts
umount /mnt
step mount-rw mount -t vfat "${usb}1" /mnt
step verify-mounted-rw verify_usb
echo "written in the lab" >/mnt/note.txt
step umount umount /mnt
step verify-used verify_usb
# The firmware's last block, as -verify names the region; one byte of it changed.
changed_block() {
  verify_usb | sed -n 's/^the firmware, first block \(0x[0-9a-f]*\), block count \(0x[0-9a-f]*\): .*/\1 \2/p' |
    { read -r first count; echo $((first + count - 1)); }
}
block=$(changed_block)
step changed-block echo "$block"
at=$((block * 512 + 7))
old=$(dd if="$usb" bs=1 skip=$at count=1 2>/dev/null | od -An -tu1 | tr -d ' ')
printf "\\$(printf %03o $((old ^ 90)))" | dd of="$usb" bs=1 seek=$at count=1 conv=notrunc,fsync 2>/dev/null
step verify-changed verify_usb
