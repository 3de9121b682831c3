/*
 * Converts between a block count and the last address, which is one less, and keeps the top
 * address as the mark for a size that does not fit.
 */
#include "ReadCapacityData.h"

#include <algorithm>

namespace scsi::capacity {

namespace {

void PutBigEndian32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
  }
}

}  // namespace

void Write(uint8_t* reply, uint64_t blockCount, uint32_t blockLength) {
  // Clamped while still 64 bits wide: 0x100000001 blocks report 0xFFFFFFFF, where a plain cast
  // would report 0.
  const uint64_t lastAddress = std::min<uint64_t>(blockCount - 1, kLastAddressTooLarge);
  PutBigEndian32(reply + kLastAddressOffset, static_cast<uint32_t>(lastAddress));
  PutBigEndian32(reply + kBlockLengthOffset, blockLength);
}

std::optional<uint64_t> BlockCount(uint32_t lastAddress) {
  if (lastAddress == kLastAddressTooLarge) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(lastAddress) + 1;
}

}  // namespace scsi::capacity
