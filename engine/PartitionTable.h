#pragma once

#include <cstdint>

#include "Region.h"

// The master boot record as the engine writes and reads it: 512 bytes, four 16-byte entries
// from byte 0x1BE, the signature 0x55 0xAA at byte 0x1FE.
namespace mbr {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kTableOffset = 0x1BE;
constexpr uint32_t kEntrySize = 16;
constexpr uint32_t kEntryCount = 4;
constexpr uint32_t kSignatureOffset = 0x1FE;

constexpr uint8_t kTypeFirmware = 0x53;
constexpr uint8_t kTypeWinCeFirmware = 0x00;
constexpr uint8_t kTypeExtra = 0x10;

// The fields of one entry that the engine looks at.
struct PartitionEntry {
  uint8_t status = 0;
  uint8_t type = 0;
  uint32_t start = 0;
  uint32_t count = 0;

  // The block behind the last one, in 64 bits so that it never wraps.
  uint64_t End() const { return static_cast<uint64_t>(start) + count; }
};

uint32_t EntryOffset(uint32_t index);
bool HasSignature(const uint8_t* sector);
void PutSignature(uint8_t* sector);
PartitionEntry ReadEntry(const uint8_t* entry);
bool IsFatType(uint8_t type);

// An entry the engine makes itself: status 0, the type, the region's first block and count,
// and the CHS of its first and last block in a geometry made for a card of blockCount
// blocks. Raises std::runtime_error "invalid disk parameters" for a card of 0 blocks.
void MakeEntry(uint8_t* entry, uint8_t type, const Region& region, uint32_t blockCount);

}  // namespace mbr
