#include "KtDescriptorReply.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ScsiOperationCodes.h"

namespace {

// Standard inquiry data: the fields the descriptor fills, and the additional length of the
// 36 bytes of standard data.
constexpr size_t kVersionOffset = 2;
constexpr size_t kFormatOffset = 3;
constexpr size_t kAdditionalLengthOffset = 4;
constexpr uint8_t kSpc2Version = 4;
constexpr uint8_t kResponseFormat = 2;
constexpr uint8_t kAdditionalLength = 31;
constexpr size_t kVendorOffset = 8;
constexpr size_t kVendorLength = 8;
constexpr size_t kProductOffset = 16;
constexpr size_t kProductLength = 16;
constexpr size_t kRevisionOffset = 32;
constexpr size_t kRevisionLength = 4;
constexpr uint64_t kLastAddressTooLarge = 0xFFFFFFFF;

void PutField(std::vector<uint8_t>& data, size_t offset, size_t length, const std::string& text) {
  for (size_t i = 0; i < length; ++i) {
    data[offset + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
  }
}

void PutBigEndian32(std::vector<uint8_t>& data, size_t offset, uint64_t value) {
  for (size_t i = 0; i < 4; ++i) {
    data[offset + i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
  }
}

}  // namespace

namespace scsi {

bool ReplyFromDescriptor(uint8_t operationCode, const KtStorageDescriptor& descriptor,
                         uint8_t* reply, uint32_t length) {
  std::vector<uint8_t> data;
  if (operationCode == kInquiry) {
    data.assign(kInquiryReplyLength, 0);
    data[kVersionOffset] = kSpc2Version;
    data[kFormatOffset] = kResponseFormat;
    data[kAdditionalLengthOffset] = kAdditionalLength;
    PutField(data, kVendorOffset, kVendorLength, descriptor.vendor);
    PutField(data, kProductOffset, kProductLength, descriptor.product);
    PutField(data, kRevisionOffset, kRevisionLength, descriptor.revision);
  } else if (operationCode == kReadCapacity10) {
    if (descriptor.bytesPerSector == 0 || descriptor.bytes < descriptor.bytesPerSector) {
      return false;
    }
    const uint64_t blocks = descriptor.bytes / descriptor.bytesPerSector;
    data.assign(kReadCapacityReplyLength, 0);
    PutBigEndian32(data, 0, std::min(blocks - 1, kLastAddressTooLarge));
    PutBigEndian32(data, 4, descriptor.bytesPerSector);
  } else {
    return false;
  }
  std::fill(reply, reply + length, uint8_t{0});
  std::copy_n(data.begin(), std::min<size_t>(length, data.size()), reply);
  return true;
}

}  // namespace scsi
