#pragma once

#include <cstdint>
#include <optional>

#include "FatType.h"

// The numbers that lay out a FAT volume in its partition: reserved sectors, then the FAT
// copies, then the root directory (for FAT32 the cluster 2 behind the FATs).
struct FatVolumeParameters {
  FatType type = FatType::kFat12;
  uint32_t bytesPerBlock = 0;
  uint32_t partitionBlocks = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t reservedSectors = 0;
  uint32_t numberOfFats = 0;
  uint32_t rootEntries = 0;
  uint32_t fatSize = 0;         // blocks per FAT copy
  uint32_t rootDirSectors = 0;  // blocks the formatter clears for the root directory

  uint32_t RootDirStart() const { return reservedSectors + numberOfFats * fatSize; }
};

namespace fat_volume {

// FAT12 up to 4 MiB of device, FAT16 up to 32 MiB, FAT32 above; FAT16 whenever forced.
// The type follows the whole device, not the partition.
FatType ChooseType(uint32_t deviceBlocks, uint32_t bytesPerBlock, bool forceFat16);

// The volume's parameters, or nullopt when the partition has no usable layout: a block size
// of 0, a size for which the cluster-size table has no entry, or a partition too small for
// its reserved sectors, FATs and root directory.
std::optional<FatVolumeParameters> Compute(FatType type, uint32_t partitionBlocks,
                                           uint32_t bytesPerBlock);

}  // namespace fat_volume
