#pragma once

#include <array>
#include <cstdint>

// The operating system's partition layout of a drive: four entries, as the drive-layout
// requests take and give them.
struct KtDriveLayout {
  struct Entry {
    int64_t startingOffset = 0;   // bytes
    int64_t partitionLength = 0;  // bytes
    uint32_t hiddenSectors = 0;
    uint32_t partitionNumber = 0;
    uint8_t partitionType = 0;
    bool bootIndicator = false;
    bool recognizedPartition = false;
    bool rewritePartition = false;
  };

  uint32_t partitionCount = 4;
  uint32_t signature = 0;
  std::array<Entry, 4> entries{};
};
