// Running SCSI command objects through the operating system's pass-through request.
#include "CKtScsi_Nt.h"
#include "KtErrorCodes.h"

int32_t CKtScsi_Nt::PassThrough(const CKtByteArray& /*command*/, uint32_t /*cdbLength*/, bool /*dataOut*/,
                                CKtByteArray& /*response*/) {
  return kt::kFailedIoControl;
}
