/*
 * Derives a cylinder/head/sector geometry from a sector count, converts 1-based sector numbers
 * into addresses of it and packs those for partition entries. Both ways to create an object store
 * the count and the variant first and then run ComputeGeometry, whose failure becomes an exception
 * for one and an empty result for the other.
 */
#include "CKtDiskParameters.h"

#include <stdexcept>

#include "GeometrySearch.h"

namespace {

// The calculator converts every sector number past 1024 x 255 x 63 to one fixed address.
constexpr uint32_t kCalculatorLastSector = 1024u * 255u * 63u;
constexpr ChsAddress kCalculatorBeyondAddress{1022, 254, 63};

}  // namespace

CKtDiskParameters::CKtDiskParameters(uint32_t totalSectors)
    : CKtDiskParameters(totalSectors, Variant::kEngine) {
  if (!ComputeGeometry()) {
    throw std::runtime_error("invalid disk parameters");
  }
}

// Leaves the geometry unsearched, so whoever calls this must run ComputeGeometry before the object
// is used.
CKtDiskParameters::CKtDiskParameters(uint32_t totalSectors, Variant variant)
    : totalSectors_(totalSectors), variant_(variant) {}

std::optional<CKtDiskParameters> CKtDiskParameters::ForCalculator(uint32_t totalSectors) {
  CKtDiskParameters parameters(totalSectors, Variant::kCalculator);
  if (!parameters.ComputeGeometry()) {
    return std::nullopt;
  }
  return parameters;
}

CardChsGeometry CKtDiskParameters::LargeDiskGeometry() const {
  return variant_ == Variant::kEngine ? CardChsGeometry{1, 1, 16} : CardChsGeometry{1024, 255, 63};
}

bool CKtDiskParameters::ComputeGeometry() {
  // Cleared first so that a failed search does not leave an earlier geometry behind.
  geometry_ = {};
  if (totalSectors_ >= geometry::kLargeDiskSectors) {
    geometry_ = LargeDiskGeometry();
    return true;
  }
  const std::optional<CardChsGeometry> found = geometry::SearchGeometry(totalSectors_);
  if (!found) {
    return false;
  }
  geometry_ = *found;
  return true;
}

bool CKtDiskParameters::SectorToChs(uint32_t sectorNumber, ChsAddress& address) const {
  const uint32_t perCylinder = uint32_t{geometry_.heads} * geometry_.sectorsPerTrack;
  const uint64_t sectorsInGeometry = uint64_t{geometry_.cylinders} * perCylinder;
  if (variant_ == Variant::kCalculator && sectorNumber > kCalculatorLastSector) {
    address = kCalculatorBeyondAddress;
    return true;
  }
  // With the engine's 1 x 1 x 16 geometry, sector 17 is already outside: the address becomes (1,
  // 0, 1), and a caller that ignores the false result packs it as 00 01 01.
  const bool outside = variant_ == Variant::kEngine && sectorNumber > sectorsInGeometry;
  if (sectorNumber == 0 || perCylinder == 0 || outside) {
    address = {geometry_.cylinders, 0, 1};
    return false;
  }
  // With 255 heads and 63 sectors, sector 16066 has index 16065 and becomes cylinder 1, head 0,
  // sector 1.
  const uint32_t index = sectorNumber - 1;
  // Cylinders past the 16-bit field only arise beyond the calculator's geometry, where the
  // packed form keeps just the low 10 bits anyway.
  address.cylinder = static_cast<uint16_t>(index / perCylinder);
  address.head = static_cast<uint16_t>(index / geometry_.sectorsPerTrack % geometry_.heads);
  address.sector = static_cast<uint8_t>(index % geometry_.sectorsPerTrack + 1);
  return true;
}

void CKtDiskParameters::PackChs(const ChsAddress& address, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(address.head & 0xFF);
  // The sector must fit in 6 bits, or it would run into the cylinder bits: (1022, 254, 63) packs
  // as FE FF FE.
  bytes[1] = static_cast<uint8_t>(address.sector | ((address.cylinder & 0x300) >> 2));
  bytes[2] = static_cast<uint8_t>(address.cylinder & 0xFF);
}
