#include "KtDeviceIdentity.h"

#include <stdexcept>

#include "CKtBlockDevice.h"
#include "ReadCapacityData.h"
#include "ScsiOperationCodes.h"
#include "StandardInquiry.h"

std::optional<KtDeviceIdentity> QueryDeviceIdentity(CKtBlockDevice& device) {
  uint8_t inquiry[scsi::kInquiryReplyLength] = {};
  uint32_t lastAddress = 0;
  KtDeviceIdentity identity;
  try {
    device.Inquiry(inquiry);
    device.ReadCapacity(lastAddress, identity.blockLength);
  } catch (const std::runtime_error&) {
    // Only std::runtime_error and its derived types count as no answer; other exceptions pass on
    // to the caller.
    return std::nullopt;
  }
  if (scsi::inquiry::PeripheralQualifier(inquiry) == scsi::inquiry::kQualifierNoUnit) {
    return std::nullopt;
  }
  identity.vendor = scsi::inquiry::ReadText(inquiry, scsi::inquiry::kVendor);
  identity.product = scsi::inquiry::ReadText(inquiry, scsi::inquiry::kProduct);
  identity.blockCount = scsi::capacity::BlockCount(lastAddress);
  return identity;
}
