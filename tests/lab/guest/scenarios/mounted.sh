# A card whose FAT partition is mounted for writing, on the SD card and on a loop device whose
# partitions the kernel reads (losetup -P): -verify reads it where it stands and leaves it
# mounted; the kernel's dirty flag on the mounted volume is no difference; the mount still
# works, and a file written through it leaves the partition "formatted as planned, in use since".
mkdir -p /mnt/sd /mnt/loop
cardprep -a -f /lab/inputs/fw.sb -d /tmp/loop.img -size 64M >/dev/null
loop=$(losetup -f)
losetup -P "$loop" /tmp/loop.img
step mount-sd mount -t vfat /dev/mmcblk0p1 /mnt/sd
step mount-loop mount -t vfat "${loop}p1" /mnt/loop
for card in sd loop; do
  if [ $card = sd ]; then device=/dev/mmcblk0; partition=/dev/mmcblk0p1; else device=$loop; partition=${loop}p1; fi
  # The FAT32 boot sector's byte 0x41, bit 0 the dirty flag.
  step dirty-$card od -An -tx1 -j 65 -N1 "$partition"
  step verify-$card cardprep -a -f /lab/inputs/fw.sb -d "$device" -verify
  step write-$card sh -c "grep -q ' /mnt/$card ' /proc/mounts && echo hello > /mnt/$card/after.txt && sync && cat /mnt/$card/after.txt"
  step used-$card cardprep -a -f /lab/inputs/fw.sb -d "$device" -verify -json
  step mounted-$card grep -c " /mnt/$card vfat rw" /proc/mounts
done
umount /mnt/sd
umount /mnt/loop
losetup -d "$loop"
