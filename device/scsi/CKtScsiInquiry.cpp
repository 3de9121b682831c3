/*
 * Requests standard inquiry data and hands it out as a fixed-size array.
 */
#include "CKtScsiInquiry.h"

#include <algorithm>
#include <utility>

CKtScsiInquiry::CKtScsiInquiry(std::string name)
    : CKtDdiApi(std::move(name), scsi::kCdb6Length, 0, scsi::kInquiryReplyLength, true) {}

CKtScsiInquiry::~CKtScsiInquiry() = default;

void CKtScsiInquiry::PrepareCdb() {
  Command().SetAt(0, scsi::kInquiry);
  // Byte 4 is the allocation length, the most the device may return.
  Command().SetAt(4, static_cast<uint8_t>(scsi::kInquiryReplyLength));
}

void CKtScsiInquiry::GetData(Reply& buffer) const {
  // Clearing first leaves zeros behind a reply shorter than the buffer.
  buffer.fill(0);
  const CKtByteArray* reply = Response();
  if (reply != nullptr) {
    reply->GetBytes(buffer.data(), std::min<uint32_t>(reply->GetSize(), scsi::kInquiryReplyLength),
                    0);
  }
}
