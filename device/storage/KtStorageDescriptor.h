#pragma once

#include <cstdint>
#include <string>

// What the storage stack says of a disk without a SCSI command: vendor, product and revision
// as the device gave them in its inquiry data (blanks kept, at most 8, 16 and 4 characters
// used), and its capacity in bytes with the size of its blocks.
struct KtStorageDescriptor {
  std::string vendor;
  std::string product;
  std::string revision;
  uint64_t bytes = 0;
  uint32_t bytesPerSector = 0;
};
