# -cards over two USB cards and the SD card with a record of each card.
a=$(disk $((64 << 20)))
b=$(disk $((72 << 20)))
step cards cardprep -a -f /lab/inputs/fw.sb -e /lab/inputs/extra.img -log /tmp/cards.log -cards "$a" "$b" /dev/mmcblk0
step log cat /tmp/cards.log
step names echo "$a $b"
