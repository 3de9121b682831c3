/*
 * Builds the reply at its full length in a local vector and copies it out at the end, so a refusal
 * has written nothing to the caller's buffer. The helpers in scsi::inquiry and scsi::capacity set
 * the fields; the code here chooses between them and fits the lengths.
 */
#include "KtDescriptorReply.h"

#include <algorithm>
#include <vector>

#include "ReadCapacityData.h"
#include "ScsiOperationCodes.h"
#include "StandardInquiry.h"

namespace scsi {

bool ReplyFromDescriptor(uint8_t operationCode, const KtStorageDescriptor& descriptor,
                         uint8_t* reply, uint32_t length) {
  std::vector<uint8_t> data;
  if (operationCode == kInquiry) {
    data.assign(kInquiryReplyLength, 0);
    inquiry::WriteStandard(data.data(), descriptor.vendor, descriptor.product, descriptor.revision);
  } else if (operationCode == kReadCapacity10) {
    // A zero sector size would divide by zero, and a disk smaller than one sector would give
    // capacity::Write a count of 0, whose last address wraps.
    if (descriptor.bytesPerSector == 0 || descriptor.bytes < descriptor.bytesPerSector) {
      return false;
    }
    data.assign(kReadCapacityReplyLength, 0);
    capacity::Write(data.data(), descriptor.bytes / descriptor.bytesPerSector,
                    descriptor.bytesPerSector);
  } else {
    return false;
  }
  std::fill(reply, reply + length, uint8_t{0});
  std::copy_n(data.begin(), std::min<size_t>(length, data.size()), reply);
  return true;
}

}  // namespace scsi
