#pragma once

#include <cstdint>
#include <memory>

#include "CKtByteArray.h"

// One SCSI pass-through request as the storage stack takes it: a 44-byte header (Length,
// ScsiStatus, PathId/TargetId/Lun, CdbLength, SenseInfoLength, DataIn, DataTransferLength,
// TimeOutValue, DataBufferOffset, SenseInfoOffset, Cdb), the total length at 44, 4 reserved
// bytes, the 18-byte sense area at 52, the data area at 70 and one spare byte. Multi-byte header
// fields are little-endian. The device side fills ScsiStatus, SenseInfoLength, the sense area
// and, for a data-in command, the data area.
class KtPassThroughRequest {
 public:
  static constexpr uint32_t kHeaderLength = 44;
  static constexpr uint32_t kScsiStatusOffset = 2;
  static constexpr uint32_t kCdbLengthOffset = 6;
  static constexpr uint32_t kSenseInfoLengthOffset = 7;
  static constexpr uint32_t kDataInOffset = 8;
  static constexpr uint32_t kDataTransferLengthOffset = 12;
  static constexpr uint32_t kTimeOutValueOffset = 16;
  static constexpr uint32_t kDataBufferOffsetOffset = 20;
  static constexpr uint32_t kSenseInfoOffsetOffset = 24;
  static constexpr uint32_t kCdbOffset = 28;
  static constexpr uint32_t kMaxCdbLength = 16;
  static constexpr uint32_t kTotalLengthOffset = 44;
  static constexpr uint32_t kSenseOffset = 52;
  static constexpr uint32_t kSenseLength = 18;
  static constexpr uint32_t kDataOffset = 70;
  static constexpr uint32_t kOverhead = kDataOffset + 1;  // header, sense and the spare byte
  static constexpr uint32_t kTimeOutSeconds = 120;
  static constexpr uint8_t kDataOut = 0;
  static constexpr uint8_t kDataIn = 1;

  KtPassThroughRequest() = default;
  KtPassThroughRequest(const KtPassThroughRequest&) = delete;
  KtPassThroughRequest& operator=(const KtPassThroughRequest&) = delete;

  // Lays the request out for `command` (the CDB followed by the outgoing data). The data area
  // is as long as the larger of the reply wanted and the outgoing data. Returns 0; -1 when the
  // request cannot be allocated; -3 when the CDB is longer than 16 bytes or than the command.
  int32_t Build(const CKtByteArray& command, uint32_t cdbLength, bool dataOut,
                uint32_t responseSize);

  // The whole request, GetTotalLength() bytes; null before a successful Build.
  uint8_t* Bytes() { return buffer_.get(); }
  const uint8_t* Bytes() const { return buffer_.get(); }
  uint32_t GetTotalLength() const { return totalLength_; }

  uint32_t GetDataLength() const { return ReadUInt32(kDataTransferLengthOffset); }
  uint8_t GetCdbLength() const { return buffer_[kCdbLengthOffset]; }
  const uint8_t* Cdb() const { return buffer_.get() + kCdbOffset; }
  bool IsDataIn() const { return buffer_[kDataInOffset] != kDataOut; }
  uint32_t GetTimeOutSeconds() const { return ReadUInt32(kTimeOutValueOffset); }
  uint8_t* SenseArea() { return buffer_.get() + kSenseOffset; }
  uint8_t* DataArea() { return buffer_.get() + kDataOffset; }
  const uint8_t* DataArea() const { return buffer_.get() + kDataOffset; }

  uint8_t GetScsiStatus() const { return buffer_[kScsiStatusOffset]; }
  void SetScsiStatus(uint8_t status) { buffer_[kScsiStatusOffset] = status; }
  uint8_t GetSenseInfoLength() const { return buffer_[kSenseInfoLengthOffset]; }
  void SetSenseInfoLength(uint8_t length) { buffer_[kSenseInfoLengthOffset] = length; }

  // The sense bytes the device reported: SenseInfoLength of them, never more than the area.
  std::unique_ptr<CKtByteArray> CopySense() const;
  // Fills `response` from the start of the data area, as far as both reach.
  void CopyReply(CKtByteArray& response) const;

 private:
  uint32_t ReadUInt32(uint32_t offset) const;
  void WriteUInt16(uint16_t value, uint32_t offset);
  void WriteUInt32(uint32_t value, uint32_t offset);

  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t totalLength_ = 0;
};
