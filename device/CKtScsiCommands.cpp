// The command path of the transport: block transfers and commands run as SCSI command objects.
#include "CKtScsi.h"
#include "KtErrorCodes.h"

int32_t CKtScsi::WriteBlocks(const CKtByteArray& /*data*/, uint32_t /*count*/, uint32_t /*first*/,
                             uint32_t /*blockSize*/) {
  return kt::kFailedIoControl;
}

int32_t CKtScsi::ReadBlocks(CKtByteArray& /*data*/, uint32_t /*count*/, uint32_t /*first*/,
                            uint32_t /*blockSize*/) {
  return kt::kFailedIoControl;
}

int32_t CKtScsi::SendCommand(CKtDdiApi& /*command*/) { return kt::kFailedIoControl; }
