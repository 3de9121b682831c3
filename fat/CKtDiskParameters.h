#pragma once

#include <cstdint>
#include <optional>

#include "CardChsGeometry.h"
#include "ChsAddress.h"

// An invented cylinder/head/sector geometry for a disk of a given number of sectors, the
// conversion of sector numbers into addresses of it, and the three-byte packed CHS form of
// partition entries.
//
// Two users treat large disks, failures and sectors beyond the geometry differently:
// - the engine (the public constructor): disks of 16,515,072 sectors or more get 1 x 1 x 16;
//   a disk of 0 sectors throws; a sector outside the geometry fails the conversion;
// - the FAT parameter calculator (ForCalculator): large disks get 1024 x 255 x 63; a disk of
//   0 sectors gives no object; every sector converts, those past 1024 x 255 x 63 to the
//   fixed address (1022, 254, 63).
class CKtDiskParameters {
 public:
  // The engine's geometry. Throws std::runtime_error "invalid disk parameters" for 0 sectors.
  explicit CKtDiskParameters(uint32_t totalSectors);

  // The calculator's geometry, or nullopt when the search fails (0 sectors).
  static std::optional<CKtDiskParameters> ForCalculator(uint32_t totalSectors);

  // Clears the geometry and searches it again; true on success.
  bool ComputeGeometry();

  // The address of sector n (counted from 1). False when n is 0 or, for the engine, lies past
  // the geometry; the address then holds (cylinders, 0, 1).
  bool SectorToChs(uint32_t sectorNumber, ChsAddress& address) const;

  // Byte 0: head; byte 1: sector, with cylinder bits 8 and 9 in bits 6 and 7; byte 2:
  // cylinder bits 0 to 7. Higher cylinder bits are dropped.
  static void PackChs(const ChsAddress& address, uint8_t* bytes);

  uint32_t GetTotalSectors() const { return totalSectors_; }
  uint16_t GetHeads() const { return geometry_.heads; }
  uint8_t GetSectorsPerTrack() const { return geometry_.sectorsPerTrack; }
  uint16_t GetCylinders() const { return geometry_.cylinders; }
  const CardChsGeometry& GetGeometry() const { return geometry_; }

 private:
  enum class Variant { kEngine, kCalculator };

  CKtDiskParameters(uint32_t totalSectors, Variant variant);

  CardChsGeometry LargeDiskGeometry() const;

  uint32_t totalSectors_;
  Variant variant_;
  CardChsGeometry geometry_;
};
