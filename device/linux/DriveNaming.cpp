#include "KtDriveNaming.h"

// A '/' anywhere makes a path: "/dev/sdb", "./card.img". Drive letters name no drive here, but
// they are still read (and judged) the way they are on Windows.
bool drive_naming::IsPath(const std::string& argument) {
  return argument.find('/') != std::string::npos;
}

const char* drive_naming::PathUsageLines() {
  return "  -d, -drive <path>             Block device (/dev/sdb, /dev/mmcblk0, /dev/loop0) or "
         "card image\n"
         "                                file (./card.img); an argument that contains a '/' is a "
         "path\n";
}
