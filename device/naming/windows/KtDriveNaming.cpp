#include "KtDriveNaming.h"

const char* drive_naming::PathUsageLines() {
  return "  -d, -drive <path>             Physical drive (\\\\.\\PhysicalDrive2) or card image "
         "file\n"
         "                                (card.img, C:\\cards\\card.img, .\\card.img); one "
         "character or a\n"
         "                                letter and a colon is a drive letter (G, G:), anything "
         "else a path\n";
}

const char* drive_naming::LetterRefusal() { return nullptr; }
