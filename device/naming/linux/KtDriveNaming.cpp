#include "KtDriveNaming.h"

const char* drive_naming::PathUsageLines() {
  return "  -d, -drive <path>             Block device (/dev/sdb, /dev/mmcblk0, /dev/loop0) or "
         "card image\n"
         "                                file (card.img, ./cards/card.img); anything but one "
         "character or\n"
         "                                a letter and a colon is a path. Drive letters name no "
         "card here\n";
}

// Drive letters name Windows volumes; refused before anything is opened.
const char* drive_naming::LetterRefusal() {
  return "Linux names a card by its device path (-d /dev/sdb) or image file (-d card.img), "
         "not by a drive letter";
}
