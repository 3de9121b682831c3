#pragma once

#include <cstdint>

// The drive's geometry as the system reports it (not the card's CHS geometry written into its
// partition table, CardChsGeometry): cylinders x tracks per cylinder x sectors per track blocks of
// bytes-per-sector bytes. Block devices and image files report their exact block count as
// the cylinders, with one track of one sector each.
struct KtDiskGeometry {
  static constexpr uint32_t kRemovableMedia = 11;
  static constexpr uint32_t kFixedMedia = 12;

  int64_t cylinders = 0;
  uint32_t mediaType = 0;
  uint32_t tracksPerCylinder = 0;
  uint32_t sectorsPerTrack = 0;
  uint32_t bytesPerSector = 0;

  // cylinders x tracks x sectors, or false when the product does not fit in 64 bits or the
  // cylinders are negative.
  bool BlockCount(uint64_t& blocks) const;
};
