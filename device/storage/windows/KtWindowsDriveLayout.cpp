#include "KtWindowsDriveLayout.h"

#include <algorithm>
#include <cstring>

KtWindowsDriveLayout KtWindowsDriveLayout::From(const KtDriveLayout& layout) {
  KtWindowsDriveLayout packed{};
  packed.PartitionCount = layout.partitionCount;
  packed.Signature = layout.signature;
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    const KtDriveLayout::Entry& entry = layout.entries[i];
    PARTITION_INFORMATION& out = packed.PartitionEntry[i];
    out.StartingOffset.QuadPart = entry.startingOffset;
    out.PartitionLength.QuadPart = entry.partitionLength;
    out.HiddenSectors = entry.hiddenSectors;
    out.PartitionNumber = entry.partitionNumber;
    out.PartitionType = entry.partitionType;
    out.BootIndicator = entry.bootIndicator ? TRUE : FALSE;
    out.RecognizedPartition = entry.recognizedPartition ? TRUE : FALSE;
    out.RewritePartition = entry.rewritePartition ? TRUE : FALSE;
  }
  return packed;
}

KtDriveLayout KtWindowsDriveLayout::ToLayout(const uint8_t* reported, size_t bytes) {
  KtDriveLayout layout;
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    layout.entries[i].partitionNumber = static_cast<uint32_t>(i + 1);
  }
  constexpr size_t kHead = offsetof(KtWindowsDriveLayout, PartitionEntry);
  if (bytes < kHead) {
    return layout;
  }
  std::memcpy(&layout.partitionCount, reported, sizeof(DWORD));
  std::memcpy(&layout.signature, reported + sizeof(DWORD), sizeof(DWORD));
  const size_t held =
      std::min<size_t>(layout.partitionCount, (bytes - kHead) / sizeof(PARTITION_INFORMATION));
  for (size_t i = 0; i < std::min(held, layout.entries.size()); ++i) {
    PARTITION_INFORMATION in;
    std::memcpy(&in, reported + kHead + i * sizeof(PARTITION_INFORMATION), sizeof in);
    KtDriveLayout::Entry& entry = layout.entries[i];
    entry.startingOffset = in.StartingOffset.QuadPart;
    entry.partitionLength = in.PartitionLength.QuadPart;
    entry.hiddenSectors = in.HiddenSectors;
    entry.partitionNumber = in.PartitionNumber;
    entry.partitionType = in.PartitionType;
    entry.bootIndicator = in.BootIndicator != FALSE;
    entry.recognizedPartition = in.RecognizedPartition != FALSE;
    entry.rewritePartition = in.RewritePartition != FALSE;
  }
  return layout;
}
