#pragma once

#include <cstdint>

// An invented disk geometry: cylinders, heads per cylinder and sectors per track.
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
