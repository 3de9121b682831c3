# -card-values over two USB cards at once, each given a row of its own; -verify finds each
# card's row by its serial number and checks its files against it; a card the journal names no
# row for is told so, a card checked against another card's row differs in its file, and a card beyond the rows is refused before its first write.
a=$(disk $((64 << 20)))
b=$(disk $((72 << 20)))
c=$(disk $((80 << 20)))
printf 'serial,host\n1001,alpha\n1002,"beta, two"\n' >/tmp/units.csv
printf 'host={host}\nrow={serial}\ncard={card_serial}\n' >/tmp/unit.ini
values() { cardprep -a -f /lab/inputs/fw.sb -card-values /tmp/units.csv -put-template /tmp/unit.ini=config/unit.ini "$@"; }
step values values -cards "$a" "$b"
step journal cat /tmp/units.csv.used
step verify-a values -verify -d "$a"
step verify-b values -verify -d "$b"
step verify-c values -verify -d "$c"
# The journal with the two cards' serials swapped: each card's file differs from the row named.
sed -e 's/CARDV001/CARDVXXX/; s/CARDV002/CARDV001/; s/CARDVXXX/CARDV002/' /tmp/units.csv.used >/tmp/swapped.used
step verify-swapped values -verify -d "$a" -card-values-journal /tmp/swapped.used
step none-left values -d "$c"
