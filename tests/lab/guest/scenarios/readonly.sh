# A USB card whose drive is read-only (the kernel says "Write Protect is on"), holding a card
# laid out before: every run that writes is refused with the write-protected line.
device=$(disk $((64 << 20)))
step ro cat "/sys/block/${device#/dev/}/ro"
step layout cardprep -a -f /lab/inputs/fw.sb -e /lab/inputs/extra.img -d "$device"
step update cardprep -f /lab/inputs/fw2.sb -d "$device"
step raw cardprep -raw -offset 0x400 -f /lab/inputs/fw.sb -d "$device"
step plan cardprep -plan -a -f /lab/inputs/fw.sb -d "$device"
