#pragma once

#include <cstdint>

#include "LayoutContext.h"
#include "Region.h"

// Where the regions of a full layout lie, computed from the context alone.
//
// Default targets, from the end of the card towards its start: the extra region (start
// aligned down to 256 blocks), the firmware region below it (aligned down as well), the
// first FAT partition from block 256 (block 0 for the boot-control-block layout) up to the
// firmware region, and with a first partition size a second FAT partition right behind the
// first, ending where the single partition would end.
// Boot ROMs whose profile fixes the firmware region (Kestal and Loram: blocks 2 to 0x2FFFF):
// the FAT partitions from the profile's FAT start (0x30000; Kestal's second at the fixed block
// 0x32AAA), the last one ending at the extra region's aligned start.
//
// The functions do not check anything: on a card too small for the layout their unsigned
// results wrap. CheckFullLayout tells whether they can be used.
namespace layout {

constexpr uint32_t kAlignmentBlocks = 256;
constexpr uint32_t kReservedFirmwareBlocks = 4;  // config block and three zero blocks

// Clears the low 8 bits: the next multiple of 256 at or below the block.
uint32_t AlignDown(uint32_t block);

// Blocks of a first FAT partition of the context's size in MiB (0 without one).
uint64_t FirstPartitionBlocks(const LayoutContext& context);

Region ExtraRegion(const LayoutContext& context);
Region FirmwareRegion(const LayoutContext& context);
Region FirstFatRegion(const LayoutContext& context);
// Meaningful only with a first partition size.
Region SecondFatRegion(const LayoutContext& context);

// Raises std::runtime_error with one line when the regions do not fit the card without
// wrapping or overlapping: every FAT partition must hold at least one block and end before
// the next region.
void CheckFullLayout(const LayoutContext& context);

}  // namespace layout
