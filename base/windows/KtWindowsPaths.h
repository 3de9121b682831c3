#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The names the storage stack knows a card by.
namespace kt::windows {

// The volume of a drive letter: "\\.\G:".
std::wstring VolumePath(char16_t letter);
// A physical drive: "\\.\PhysicalDrive4".
std::wstring PhysicalDrivePath(uint32_t index);
// The drive index a device path names when it is "\\.\PhysicalDrive<n>" (either separator,
// any case, n in decimal below 1000); nothing for any other path, which names an image file.
std::optional<uint32_t> PhysicalDriveIndex(const std::string& path);
// A path given on the command line (in the ANSI code page) in wide characters.
std::wstring WidePath(const std::string& path);

}  // namespace kt::windows
