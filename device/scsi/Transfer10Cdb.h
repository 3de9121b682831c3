#pragma once

#include <cstdint>

#include "CKtByteArray.h"

// The block-transfer CDB shared by READ(10) and WRITE(10): operation code, the logical block
// address big-endian at bytes 2 to 5 and the transfer length big-endian at bytes 7 and 8. No
// flags, group number or control bits are set.
namespace scsi {

void FillTransfer10Cdb(CKtByteArray& command, uint8_t operationCode, uint32_t blockAddress,
                       uint32_t blockCount);

// The bytes a READ(10)/WRITE(10) of `blockCount` blocks moves. A count that the 16-bit transfer
// length cannot carry gives a length no array can hold, so the command refuses itself (-3)
// instead of sending a CDB that names fewer blocks than its data.
uint64_t Transfer10DataLength(uint32_t blockCount, uint32_t blockSize);

}  // namespace scsi
