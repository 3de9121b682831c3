#include "KtDriveNaming.h"

#include <filesystem>
#include <system_error>

// "G" and "G:" are drive letters; "card.img", "\\.\PhysicalDrive2", "/dev/sdb" and "g\" are paths.
bool drive_naming::IsPath(const std::string& argument) {
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const bool letterAndColon = argument.size() == 2 && isLetter(argument[0]) && argument[1] == ':';
  return argument.size() > 1 && !letterAndColon;
}

std::string drive_naming::AbsolutePath(const std::string& name) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  if (error) {
    return name;
  }
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute : resolved).string();
}
