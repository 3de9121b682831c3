#pragma once

#include <cstdint>

#include "TargetKind.h"

// Everything the layout of a card depends on, as plain numbers: the card, the boot ROM, the
// redundant-boot flags and the sizes of what goes onto the card.
struct LayoutContext {
  uint32_t blockSize = 512;
  uint32_t blockCount = 0;
  TargetKind target = TargetBoth;
  bool redundantBoot = false;
  bool bcbBoot = false;
  uint32_t firmwareBlocks = 0;     // the firmware file, rounded up to whole blocks
  uint32_t extraBlocks = 0;        // room added to the firmware region behind the firmware
  uint32_t extraRegionBlocks = 0;  // the extra image plus its 1 MiB margin, in blocks
  int64_t firstPartitionMiB = 0;   // 0: one FAT partition filling the space it is given
};
