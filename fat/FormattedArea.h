#pragma once

#include <cstdint>
#include <vector>

#include "FatPlacement.h"
#include "FatType.h"

// What a format writes at the start of its partition, as the card holds it afterwards: the
// reserved sectors, every FAT copy and the root directory, one byte array from the partition's
// first block.
struct FormattedArea {
  FatType type = FatType::kFat32;
  uint32_t reservedBlocks = 0;
  std::vector<uint8_t> bytes;
  // With files put: where their times lie in `bytes` (the root folder's entries), and the
  // clusters of the files and their folders behind the area.
  TimeFields timeFields;
  std::vector<FatPlacedRun> runs;
};
