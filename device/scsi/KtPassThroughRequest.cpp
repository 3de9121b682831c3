/*
 * Keeps a whole request in one zeroed allocation, addressed by byte offsets rather than through a
 * struct, so host padding and byte order play no part. Build must succeed before any accessor that
 * reads the buffer is used. The transport then works on the same bytes, and CopySense and
 * CopyReply take the results out of them.
 */
#include "KtPassThroughRequest.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "KtErrorCodes.h"

int32_t KtPassThroughRequest::Build(const CKtByteArray& command, uint32_t cdbLength, bool dataOut,
                                    uint32_t responseSize) {
  // The old request goes first, so a failed Build leaves an empty object and not the previous
  // command.
  buffer_.reset();
  totalLength_ = 0;
  if (cdbLength > kMaxCdbLength || cdbLength > command.GetSize()) {
    return kt::kInvalidRequest;
  }
  const uint32_t outgoing = command.GetSize() - cdbLength;
  // An INQUIRY with a 6-byte CDB and 96 bytes wanted gets 96 data bytes and a total of 167; a
  // 10-byte CDB followed by 512 bytes gets 512 and 583.
  const uint32_t dataLength = std::max(responseSize, outgoing);
  // Tested before the addition, which could otherwise wrap to a tiny allocation.
  if (dataLength > std::numeric_limits<uint32_t>::max() - kOverhead) {
    return kt::kNoMemory;
  }
  const uint32_t total = dataLength + kOverhead;
  buffer_.reset(new (std::nothrow) uint8_t[total]());
  if (!buffer_) {
    return kt::kNoMemory;
  }
  totalLength_ = total;

  WriteUInt16(kHeaderLength, 0);
  buffer_[kCdbLengthOffset] = static_cast<uint8_t>(cdbLength);
  buffer_[kSenseInfoLengthOffset] = static_cast<uint8_t>(kSenseLength);
  buffer_[kDataInOffset] = dataOut ? kDataOut : kDataIn;
  WriteUInt32(dataLength, kDataTransferLengthOffset);
  WriteUInt32(kTimeOutSeconds, kTimeOutValueOffset);
  WriteUInt32(kDataOffset, kDataBufferOffsetOffset);
  WriteUInt32(kSenseOffset, kSenseInfoOffsetOffset);
  WriteUInt32(total, kTotalLengthOffset);
  if (cdbLength != 0) {
    std::memcpy(buffer_.get() + kCdbOffset, command.Data(), cdbLength);
  }
  if (outgoing != 0) {
    std::memcpy(DataArea(), command.Data() + cdbLength, outgoing);
  }
  return kt::kSuccess;
}

std::unique_ptr<CKtByteArray> KtPassThroughRequest::CopySense() const {
  // The length byte can hold up to 255 after the device side has set it, while the area has 18
  // bytes.
  const uint32_t length = std::min<uint32_t>(GetSenseInfoLength(), kSenseLength);
  auto sense = std::make_unique<CKtByteArray>(length, "CKtByteArray");
  sense->SetBytes(buffer_.get() + kSenseOffset, length, 0);
  return sense;
}

void KtPassThroughRequest::CopyReply(CKtByteArray& response) const {
  response.SetBytes(DataArea(), std::min(response.GetSize(), GetDataLength()), 0);
}

uint32_t KtPassThroughRequest::ReadUInt32(uint32_t offset) const {
  uint32_t value = 0;
  // Runs from the highest byte down, so 46 00 00 00 reads as 70.
  for (uint32_t i = 4; i-- > 0;) {
    value = (value << 8) | buffer_[offset + i];
  }
  return value;
}

void KtPassThroughRequest::WriteUInt16(uint16_t value, uint32_t offset) {
  buffer_[offset] = static_cast<uint8_t>(value & 0xFF);
  buffer_[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void KtPassThroughRequest::WriteUInt32(uint32_t value, uint32_t offset) {
  for (uint32_t i = 0; i < 4; ++i) {
    buffer_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}
