// The SCSI commands the block device offers: INQUIRY and READ CAPACITY(10).
#include <algorithm>

#include "CKtReadCapacity.h"
#include "CKtScsiBlockDevice.h"
#include "CKtScsiInquiry.h"
#include "kt_error.h"

// Sends the command first, since GetData reads the reply it leaves behind; `reply` must have room
// for the whole Reply array, 96 bytes, however short the answer.
void CKtScsiBlockDevice::Inquiry(uint8_t* reply) {
  CKtScsiInquiry inquiry("CKtScsiInquiry");
  ThrowIfError(OpenTransport().SendCommand(inquiry));
  CKtScsiInquiry::Reply data{};
  inquiry.GetData(data);
  std::copy(data.begin(), data.end(), reply);
}

// A failure to send and a failure to read the reply both go through ThrowIfError.
void CKtScsiBlockDevice::ReadCapacity(uint32_t& lastBlockAddress, uint32_t& blockLength) {
  CKtReadCapacity capacity("CKtReadCapacity");
  ThrowIfError(OpenTransport().SendCommand(capacity));
  ThrowIfError(capacity.GetData(lastBlockAddress, blockLength));
}
