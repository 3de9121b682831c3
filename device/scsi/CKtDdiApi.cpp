/*
 * Holds the buffers of one SCSI command and checks their sizes before allocating. A kept reply
 * array starts zero-filled until ProcessResponse swaps in a copy of what arrived, while the
 * response length tells the sender how large a reply buffer to offer.
 */
#include "CKtDdiApi.h"

#include <limits>
#include <utility>

#include "KtErrorCodes.h"

CKtDdiApi::CKtDdiApi(std::string name, uint32_t cdbLength, uint64_t dataOutLength,
                     uint64_t responseLength, bool keepsResponse)
    : CKtBase(std::move(name)), cdbLength_(cdbLength) {
  constexpr uint64_t kMaxArray = std::numeric_limits<uint32_t>::max();
  // Subtracting keeps the test itself from wrapping: with a 10-byte block, 4294967285 data bytes
  // still fit and one more is refused.
  if (dataOutLength > kMaxArray - cdbLength || responseLength > kMaxArray) {
    errorCode_ = kt::kInvalidRequest;
    return;
  }
  dataOutLength_ = static_cast<uint32_t>(dataOutLength);
  responseLength_ = static_cast<uint32_t>(responseLength);
  commandArray_ = std::make_unique<CKtByteArray>(cdbLength_ + dataOutLength_, "CKtByteArray");
  if (keepsResponse) {
    responseArray_ = std::make_unique<CKtByteArray>(responseLength_, "CKtByteArray");
  }
}

CKtDdiApi::~CKtDdiApi() = default;

int32_t CKtDdiApi::ProcessResponse(const CKtByteArray& response) {
  responseLength_ = response.GetSize();
  auto copy = std::make_unique<CKtByteArray>(responseLength_, "CKtByteArray");
  copy->SetBytes(response.Data(), responseLength_, 0);
  responseArray_ = std::move(copy);
  return kt::kSuccess;
}

bool CKtDdiApi::IsDataOut() const { return false; }

int32_t CKtDdiApi::GetResponseLength(uint32_t& length) const {
  length = responseLength_;
  return kt::kSuccess;
}
