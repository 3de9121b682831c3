// The SCSI commands the block device offers: INQUIRY and READ CAPACITY(10).
#include "CKtScsiBlockDevice.h"
#include "KtErrorCodes.h"
#include "kt_error.h"

void CKtScsiBlockDevice::Inquiry(uint8_t* /*reply*/) { throw kt_error(kt::kFailedIoControl); }

void CKtScsiBlockDevice::ReadCapacity(uint32_t& /*lastBlockAddress*/, uint32_t& /*blockLength*/) {
  throw kt_error(kt::kFailedIoControl);
}
