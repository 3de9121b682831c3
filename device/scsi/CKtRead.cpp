/*
 * Builds a READ(10) with no outgoing data and a kept reply sized from block count and block size,
 * then copies that reply to a chosen position in the caller's array.
 */
#include "CKtRead.h"

#include <algorithm>
#include <utility>

#include "KtErrorCodes.h"
#include "ScsiOperationCodes.h"
#include "Transfer10Cdb.h"

CKtRead::CKtRead(uint32_t blockAddress, uint32_t blockCount, uint32_t blockSize, std::string name)
    : CKtDdiApi(std::move(name), scsi::kCdb10Length, 0,
                scsi::Transfer10DataLength(blockCount, blockSize), true),
      blockSize_(blockSize),
      blockCount_(blockCount),
      blockAddress_(blockAddress) {}

CKtRead::~CKtRead() = default;

void CKtRead::PrepareCdb() {
  if (GetCommandArray() != nullptr) {
    scsi::FillTransfer10Cdb(Command(), scsi::kRead10, blockAddress_, blockCount_);
  }
}

int32_t CKtRead::GetData(CKtByteArray& data, uint32_t pos) const {
  const CKtByteArray* reply = Response();
  if (reply == nullptr || pos >= data.GetSize()) {
    return kt::kSuccess;
  }
  // The check above keeps this subtraction from wrapping. A 512-byte reply placed at 600 in a
  // 1000-byte array is cut to 400 bytes.
  const uint32_t count = std::min(reply->GetSize(), data.GetSize() - pos);
  data.SetBytes(reply->Data(), count, pos);
  return kt::kSuccess;
}
