#pragma once

#include <string>

// One -put SOURCE[=PATH]: the file read, and where it goes in the first FAT partition (folders
// separated by '/'; SOURCE's file name in the root folder when PATH is not given).
struct PutOption {
  std::string source;
  std::string path;
  bool operator==(const PutOption&) const = default;
};
