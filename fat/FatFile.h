#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One file put into the first FAT partition as it is formatted: where it goes in the volume and
// what it holds.
struct FatFile {
  // In the volume, folders separated by '/', without a leading one: "serial.txt",
  // "config/unit.ini". Folders that do not exist are made.
  std::string path;
  std::vector<uint8_t> bytes;
  // The file it was read from (or the template it was made from), for the lines that name it.
  std::string source;
};
