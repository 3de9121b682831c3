#pragma once

#include <cstdint>

#include "TargetKind.h"

// The firmware region's arithmetic the front end needs before the engine runs, in plain
// numbers.
namespace firmware_region {

// Blocks added to the firmware region: without -x (extraKilobytes -1), enough to end the
// firmware, two blocks and the extra space together on a 1 MiB boundary; with -x, that many
// kilobytes, rounded up to whole blocks; none for the boot ROMs whose firmware region lies at
// fixed blocks.
uint32_t ExtraBlocks(TargetKind target, uint32_t blockSize, uint64_t firmwareBytes,
                     int32_t extraKilobytes);

// Raises std::runtime_error with one line unless a first FAT partition of that many MiB is
// smaller than the card behind the firmware. A negative size compares as a huge one.
void CheckFirstPartition(uint32_t blockCount, uint32_t blockSize, uint64_t firmwareBlocks,
                         int64_t firstPartitionMiB);

}  // namespace firmware_region
