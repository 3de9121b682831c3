#pragma once

#include <cstdint>

// Identifies the disk a handle leads to. Two handles on the same disk (its volume and its
// physical drive) report the same device number.
struct KtDeviceNumber {
  static constexpr uint32_t kDiskDevice = 0x07;       // a disk of the operating system
  static constexpr uint32_t kImageFileDevice = 0x08;  // a regular file holding a card image

  uint32_t deviceType = 0;
  uint64_t deviceNumber = 0;
  uint32_t partitionNumber = 0;  // 0 for the whole disk
};
