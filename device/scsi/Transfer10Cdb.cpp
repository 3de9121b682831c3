/*
 * Writes just the operation code, address and count, so the other CDB bytes keep what the array
 * already held.
 */
#include "Transfer10Cdb.h"

#include <limits>

#include "ScsiOperationCodes.h"

namespace scsi {

void FillTransfer10Cdb(CKtByteArray& command, uint8_t operationCode, uint32_t blockAddress,
                       uint32_t blockCount) {
  command.SetAt(0, operationCode);
  command.SetUInt32(blockAddress, 2);
  // The mask would turn 0x10000 blocks into 0; Transfer10DataLength gives such counts an
  // impossible length.
  command.SetUInt16(static_cast<uint16_t>(blockCount & 0xFFFF), 7);
}

uint64_t Transfer10DataLength(uint32_t blockCount, uint32_t blockSize) {
  if (blockCount > kMaxBlocksPerTransfer10) {
    return std::numeric_limits<uint64_t>::max();
  }
  return static_cast<uint64_t>(blockCount) * blockSize;
}

}  // namespace scsi
