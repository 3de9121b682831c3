#include "PartitionTable.h"

#include <algorithm>

#include "CKtDiskParameters.h"
#include "KtLittleEndian.h"

namespace mbr {

uint32_t EntryOffset(uint32_t index) { return kTableOffset + kEntrySize * index; }

bool HasSignature(const uint8_t* sector) {
  return sector[kSignatureOffset] == 0x55 && sector[kSignatureOffset + 1] == 0xAA;
}

void PutSignature(uint8_t* sector) {
  sector[kSignatureOffset] = 0x55;
  sector[kSignatureOffset + 1] = 0xAA;
}

PartitionEntry ReadEntry(const uint8_t* entry) {
  return {entry[0], entry[4], le::Get32(&entry[8]), le::Get32(&entry[12])};
}

bool IsFatType(uint8_t type) { return type == 0x01 || type == 0x06 || type == 0x0B; }

void MakeEntry(uint8_t* entry, uint8_t type, const Region& region, uint32_t blockCount) {
  std::fill_n(entry, kEntrySize, uint8_t{0});
  entry[4] = type;
  le::Put32(&entry[8], region.start);
  le::Put32(&entry[12], region.count);
  CKtDiskParameters geometry(blockCount);
  ChsAddress address{};
  // Sector numbers count from 1: the region's first block is sector start + 1, its last
  // block sector start + count. A sector outside the geometry packs what the conversion
  // leaves in the address.
  geometry.SectorToChs(region.start + 1, address);
  geometry.PackChs(address, &entry[1]);
  geometry.SectorToChs(region.start + region.count, address);
  geometry.PackChs(address, &entry[5]);
}

}  // namespace mbr
