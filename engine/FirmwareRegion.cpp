/*
 * Works out in bytes how far the firmware region is to be extended and whether a requested first
 * FAT partition leaves room for the firmware.
 */
#include "FirmwareRegion.h"

#include <stdexcept>

#include "BootRomProfile.h"
#include "EngineMessages.h"

namespace firmware_region {

namespace {

constexpr uint64_t kMiB = 0x100000;

}  // namespace

uint32_t ExtraBlocks(TargetKind target, uint32_t blockSize, uint64_t firmwareBytes,
                     int32_t extraKilobytes) {
  if (!ProfileOf(target).addsExtraBlocks) {
    return 0;
  }
  uint64_t extraBytes = 0;
  if (extraKilobytes == -1) {
    // For 3000000 bytes and 512-byte blocks, withBlocks is 3001024 and the boundary 3145728, which
    // leaves 144704 bytes or 283 blocks. The subtraction of 1 keeps a sum already on a boundary
    // there, so nothing is added.
    const uint64_t withBlocks = firmwareBytes + static_cast<uint32_t>(2 * blockSize);
    const uint64_t boundary = ((withBlocks - 1) / kMiB + 1) * kMiB;
    extraBytes = boundary - withBlocks;
  } else {
    // The front end keeps -x between -1 and 2097151, so the product is a non-negative 32-bit
    // value.
    extraBytes = static_cast<uint64_t>(static_cast<int64_t>(extraKilobytes) * 1024);
  }
  if (extraBytes == 0 || blockSize == 0) {
    return 0;
  }
  return static_cast<uint32_t>((extraBytes - 1) / blockSize + 1);
}

void CheckFirstPartition(uint32_t blockCount, uint32_t blockSize, uint64_t firmwareBlocks,
                         int64_t firstPartitionMiB) {
  const int64_t availableBlocks =
      static_cast<int64_t>(blockCount) - static_cast<int64_t>(firmwareBlocks);
  const uint64_t available = static_cast<uint64_t>(availableBlocks) * blockSize;
  const uint64_t requested = static_cast<uint64_t>(firstPartitionMiB) * kMiB;
  // An exact fit is refused too: with 1023 MiB available, 1022 is the largest size accepted.
  if (requested >= available) {
    throw std::runtime_error(engine_text::kFirstPartitionTooLarge);
  }
}

}  // namespace firmware_region
