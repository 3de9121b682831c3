#include "KtDriveNaming.h"

// "G" and "G:" are drive letters; "card.img", "\\.\PhysicalDrive2", "/dev/sdb" and "g\" are paths.
bool drive_naming::IsPath(const std::string& argument) {
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const bool letterAndColon = argument.size() == 2 && isLetter(argument[0]) && argument[1] == ':';
  return argument.size() > 1 && !letterAndColon;
}
