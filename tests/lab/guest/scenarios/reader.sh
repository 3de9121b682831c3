# An empty USB reader: no card, every run refused; a card put in is listed at once and
# prepared; taken out, the reader is listed as holding no card at once.
reader=$(empty_reader)
step reader echo "$reader"
step list-empty cardprep -list -json
step layout-empty cardprep -a -f /lab/inputs/fw.sb -d "$reader"
step info-empty cardprep -i -f /lab/inputs/fw.sb -d "$reader"
act insert rd card.img
step list-inserted cardprep -list -json
step layout-inserted cardprep -a -f /lab/inputs/fw.sb -e /lab/inputs/extra.img -d "$reader"
act eject rd
step list-ejected cardprep -list -json
step layout-ejected cardprep -a -f /lab/inputs/fw.sb -d "$reader"
act insert rd second.img
step list-second cardprep -list -json
step info-second cardprep -i -f /lab/inputs/fw.sb -d "$reader"
