#include "KtDriveNaming.h"

// A path is longer than a letter and a colon and holds a '\' or a '/': "\\.\PhysicalDrive2",
// "C:\cards\card.img", ".\card.img"; "G", "G:" and "g\" stay drive letters.
bool drive_naming::IsPath(const std::string& argument) {
  return argument.size() > 2 && argument.find_first_of("\\/") != std::string::npos;
}

const char* drive_naming::PathUsageLines() {
  return "  -d, -drive <path>             Physical drive (\\\\.\\PhysicalDrive2) or card image "
         "file\n"
         "                                (C:\\cards\\card.img, .\\card.img); an argument longer "
         "than a\n"
         "                                letter and a colon that contains a '\\' or '/' is a "
         "path,\n"
         "                                anything else a drive letter (G, G:)\n";
}
