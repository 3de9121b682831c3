#include "KtDeviceIdentity.h"

#include <cinttypes>
#include <cstdio>
#include <stdexcept>

#include "CKtBlockDevice.h"
#include "ScsiOperationCodes.h"

namespace {

// Standard inquiry data: peripheral qualifier in the top bits of byte 0, vendor at 8 to 15,
// product at 16 to 31.
constexpr uint8_t kNoUnitQualifier = 3;
constexpr size_t kVendorOffset = 8;
constexpr size_t kVendorLength = 8;
constexpr size_t kProductOffset = 16;
constexpr size_t kProductLength = 16;
constexpr uint32_t kLastAddressTooLarge = 0xFFFFFFFF;

std::string AsciiField(const uint8_t* bytes, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = bytes[i];
    text += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : (c == 0 ? ' ' : '?');
  }
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) {
    return {};
  }
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

}  // namespace

std::optional<KtDeviceIdentity> QueryDeviceIdentity(CKtBlockDevice& device) {
  uint8_t inquiry[scsi::kInquiryReplyLength] = {};
  uint32_t lastAddress = 0;
  KtDeviceIdentity identity;
  try {
    device.Inquiry(inquiry);
    device.ReadCapacity(lastAddress, identity.blockLength);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  if ((inquiry[0] >> 5) == kNoUnitQualifier) {
    return std::nullopt;
  }
  identity.vendor = AsciiField(inquiry + kVendorOffset, kVendorLength);
  identity.product = AsciiField(inquiry + kProductOffset, kProductLength);
  if (lastAddress != kLastAddressTooLarge) {
    identity.blockCount = static_cast<uint64_t>(lastAddress) + 1;
  }
  return identity;
}

std::string FormatDeviceIdentity(const KtDeviceIdentity& identity) {
  std::string text =
      "device vendor = " + identity.vendor + "\n" + "device product = " + identity.product + "\n";
  if (identity.blockCount) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "device capacity = %" PRIu64 " bytes (%#" PRIx64 " blocks of %u bytes)\n",
                  *identity.blockCount * identity.blockLength, *identity.blockCount,
                  identity.blockLength);
    text += line;
  }
  return text;
}
