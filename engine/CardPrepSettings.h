#pragma once

#include <cstdint>

#include "TargetKind.h"

// What the command line tells the imaging engine, as one value: the front end's options hold
// it as it is read, the engine is given it whole (with the extra blocks filled in), and the
// layout and plan arithmetic read it from the engine's context.
struct CardPrepSettings {
  TargetKind target = TargetBoth;
  bool alwaysFormat = false;  // lay the card out anew even where an update would do
  bool formatFat = true;      // false: the FAT partitions get their entries but no file system
  int32_t ceVersion = 1;      // 0 with -CE7, 1 with -CE6
  bool imageMode = false;     // write the file as a whole card image from block 0
  bool redundantBoot = false;
  bool bcbBoot = false;
  // Write the firmware file at rawOffset and nothing else.
  bool rawMode = false;
  int64_t rawOffset = 0;          // bytes
  int64_t skipBytes = 0;          // bytes of the firmware file left out
  int64_t firstPartitionMiB = 0;  // 0: one FAT partition
  // Blocks added to the firmware region. Not an option: the front end works them out from -x
  // and the firmware file's size once the card's block size is known.
  uint32_t extraBlocks = 0;

  bool operator==(const CardPrepSettings&) const = default;
};
