/*
 * Gathers both SCSI replies first and decodes them only when both commands succeeded, so a caller
 * gets a whole identity or none. The formatter works from that struct alone and sends nothing to
 * the device.
 */
#include "KtDeviceIdentity.h"

#include <cinttypes>
#include <cstdio>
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

std::string FormatDeviceIdentity(const KtDeviceIdentity& identity) {
  std::string text =
      "device vendor = " + identity.vendor + "\n" + "device product = " + identity.product + "\n";
  if (identity.blockCount) {
    // The count is at most 0xFFFFFFFF here, so its product with a 32-bit block length fits 64
    // bits: 0x1E0000 blocks of 512 bytes give 1006632960 bytes.
    char line[128];
    std::snprintf(line, sizeof line,
                  "device capacity = %" PRIu64 " bytes (%#" PRIx64 " blocks of %u bytes)\n",
                  *identity.blockCount * identity.blockLength, *identity.blockCount,
                  identity.blockLength);
    text += line;
  }
  return text;
}
