#pragma once

#include <cstdint>

#include "CardPrepSettings.h"

// Everything the layout of a card depends on, as plain numbers: the card, the settings of the
// run (the boot ROM, the redundant-boot flags, the first partition's size) and the sizes of
// what goes onto the card.
struct LayoutContext {
  uint32_t blockSize = 512;
  uint32_t blockCount = 0;
  CardPrepSettings settings{};
  uint32_t firmwareBlocks = 0;     // the firmware file, rounded up to whole blocks
  uint32_t extraRegionBlocks = 0;  // the extra image plus its 1 MiB margin, in blocks
};
