#pragma once

#include <cstdint>
#include <string>

#include "TargetKind.h"

// The options of one run as the command line gives them; a new tool starts from these values.
// Every member has an initializer, so that a value can name only the members it sets.
struct CardPrepOptions {
  std::string firmwarePath{};
  std::string extraImagePath{};
  int8_t driveLetter = 0;
  bool alwaysFormat = false;
  bool noFormat = false;
  int32_t ceVersion = 1;
  TargetKind target = TargetBoth;
  bool infoOnly = false;
  int32_t extraKilobytes = -1;  // -1: not given
  bool imageMode = false;
  bool redundantBoot = false;
  bool bcbBoot = false;
  bool rawMode = false;
  int64_t rawOffset = 0;
  int64_t skipBytes = 0;
  int64_t firstPartitionMiB = 0;
  // A block device node or card image file named by -d; driveLetter then stays 0.
  std::string devicePath{};
  uint64_t imageSizeBytes = 0;  // 0: not given

  bool operator==(const CardPrepOptions&) const = default;
};
