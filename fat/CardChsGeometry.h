#pragma once

#include <cstdint>

// The card's CHS geometry, as its partition table and boot sectors give it: cylinders, heads
// per cylinder and sectors per track, invented to fit the card's size. Not the drive geometry
// the system reports for the device (KtDiskGeometry).
struct CardChsGeometry {
  uint16_t cylinders = 0;
  uint16_t heads = 0;
  uint8_t sectorsPerTrack = 0;

  bool operator==(const CardChsGeometry&) const = default;
};

namespace geometry {

constexpr uint32_t kMaxCylinders = 1024;
constexpr uint32_t kMaxHeads = 256;
constexpr uint32_t kMaxSectorsPerTrack = 63;

// Disks of this many sectors or more get a fixed geometry instead of a searched one.
constexpr uint32_t kLargeDiskSectors = kMaxCylinders * kMaxHeads * kMaxSectorsPerTrack;

}  // namespace geometry
