# The system's disks: a partition of the SD card mounted at /boot and an active swap area on a
# USB card are refused.
step mount mount -t vfat /dev/mmcblk0p1 /boot
usb=$(disk $((64 << 20)))
mkswap "$usb" >/dev/null && swapon "$usb"
step swaps cat /proc/swaps
step boot-sd cardprep -a -f /lab/inputs/fw.sb -d /dev/mmcblk0
step swap-usb cardprep -a -f /lab/inputs/fw.sb -d "$usb"
step list cardprep -list -json
swapoff "$usb"
umount /boot
