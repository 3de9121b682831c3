#include "FatVolumeParameters.h"

#include <array>

namespace fat_volume {
namespace {

struct ClusterSizeRow {
  uint32_t maxBlocks;
  uint32_t sectorsPerCluster;  // 0: no valid cluster size for partitions of this size
};

constexpr std::array<ClusterSizeRow, 9> kFat16ClusterSizes = {{
    {8400, 0},
    {65536, 1},
    {131072, 2},
    {262144, 4},
    {524288, 8},
    {1048576, 16},
    {2097152, 32},
    {4194304, 64},
    {0xFFFFFFFF, 0},
}};

constexpr std::array<ClusterSizeRow, 8> kFat32ClusterSizes = {{
    {66600, 0},
    {131072, 1},
    {262144, 2},
    {532480, 4},
    {16777216, 8},
    {33554432, 16},
    {67108864, 32},
    {0xFFFFFFFF, 64},
}};

constexpr uint64_t kFat12MaxDeviceBytes = 4ull * 1024 * 1024;
constexpr uint64_t kFat16MaxDeviceBytes = 32ull * 1024 * 1024;
constexpr uint32_t kFat12SectorsPerCluster = 8;
constexpr uint32_t kDirectoryEntryBytes = 32;
constexpr uint32_t kRootEntries = 512;
constexpr uint32_t kNumberOfFats = 2;
constexpr uint32_t kFat32ReservedSectors = 32;

constexpr uint64_t kMinFat32Clusters = 65525;

// The FAT size computation of Microsoft's published FAT design document, for all three types:
// blocks per FAT copy for the data and FAT blocks of the partition.
uint32_t FatSize(const FatVolumeParameters& p, uint64_t dataAndFats) {
  uint64_t divisor = 256ull * p.sectorsPerCluster + p.numberOfFats;
  if (p.type == FatType::kFat32) {
    divisor /= 2;
  }
  return static_cast<uint32_t>((dataAndFats + divisor - 1) / divisor);
}

// The clusters of the data region behind the reserved sectors and the FATs (a FAT32 volume's
// root directory lies in it).
uint64_t ClusterCount(const FatVolumeParameters& p) {
  const uint64_t used = p.reservedSectors + static_cast<uint64_t>(p.numberOfFats) * p.fatSize;
  return p.partitionBlocks > used ? (p.partitionBlocks - used) / p.sectorsPerCluster : 0;
}

template <size_t N>
uint32_t LookUp(const std::array<ClusterSizeRow, N>& table, uint32_t partitionBlocks) {
  for (const ClusterSizeRow& row : table) {
    if (partitionBlocks <= row.maxBlocks) {
      return row.sectorsPerCluster;
    }
  }
  return 0;
}

uint32_t SectorsPerCluster(FatType type, uint32_t partitionBlocks) {
  switch (type) {
    case FatType::kFat12:
      return kFat12SectorsPerCluster;
    case FatType::kFat16:
      return LookUp(kFat16ClusterSizes, partitionBlocks);
    case FatType::kFat32:
      return LookUp(kFat32ClusterSizes, partitionBlocks);
  }
  return 0;
}

}  // namespace

FatType ChooseType(uint32_t deviceBlocks, uint32_t bytesPerBlock, bool forceFat16) {
  const uint64_t deviceBytes = static_cast<uint64_t>(deviceBlocks) * bytesPerBlock;
  if (forceFat16) {
    return FatType::kFat16;
  }
  if (deviceBytes <= kFat12MaxDeviceBytes) {
    return FatType::kFat12;
  }
  return deviceBytes <= kFat16MaxDeviceBytes ? FatType::kFat16 : FatType::kFat32;
}

std::optional<FatVolumeParameters> Compute(FatType type, uint32_t partitionBlocks,
                                           uint32_t bytesPerBlock) {
  FatVolumeParameters p;
  p.type = type;
  p.bytesPerBlock = bytesPerBlock;
  p.partitionBlocks = partitionBlocks;
  p.sectorsPerCluster = SectorsPerCluster(type, partitionBlocks);
  const bool fat32 = type == FatType::kFat32;
  p.reservedSectors = fat32 ? kFat32ReservedSectors : 1;
  p.numberOfFats = kNumberOfFats;
  p.rootEntries = fat32 ? 0 : kRootEntries;
  if (bytesPerBlock == 0 || p.sectorsPerCluster == 0) {
    return std::nullopt;
  }

  const uint32_t rootDirBlocks =
      (p.rootEntries * kDirectoryEntryBytes + bytesPerBlock - 1) / bytesPerBlock;
  if (partitionBlocks < p.reservedSectors + rootDirBlocks) {
    return std::nullopt;
  }
  const uint64_t dataAndFats = partitionBlocks - (p.reservedSectors + rootDirBlocks);
  p.fatSize = FatSize(p, dataAndFats);
  // A FAT32 volume must have at least 65,525 clusters: the FAT type is told by the cluster
  // count, and a volume with fewer is read as FAT16. Where the table's cluster size leaves
  // fewer (partitions a little above 131,072 and 262,144 blocks), the next smaller size that
  // reaches the minimum is taken; every other size keeps the table's.
  if (fat32) {
    FatVolumeParameters smaller = p;
    while (ClusterCount(smaller) < kMinFat32Clusters && smaller.sectorsPerCluster > 1) {
      smaller.sectorsPerCluster /= 2;
      smaller.fatSize = FatSize(smaller, dataAndFats);
    }
    if (ClusterCount(smaller) >= kMinFat32Clusters) {
      p = smaller;
    }
  }
  p.rootDirSectors =
      fat32 ? p.sectorsPerCluster : p.rootEntries * kDirectoryEntryBytes / bytesPerBlock;

  // Everything the formatter writes must lie inside the partition.
  const uint64_t layoutBlocks =
      p.reservedSectors + static_cast<uint64_t>(p.numberOfFats) * p.fatSize + p.rootDirSectors;
  if (layoutBlocks > partitionBlocks) {
    return std::nullopt;
  }
  return p;
}

}  // namespace fat_volume
