/*
 * Builds a WRITE(10) whose command array holds the descriptor block and then the blocks' data; no
 * reply is kept. SetWriteData and PrepareCdb fill separate parts of that array, so the data can be
 * set before the block is.
 */
#include "CKtWrite.h"

#include <utility>

#include "KtErrorCodes.h"
#include "ScsiOperationCodes.h"
#include "Transfer10Cdb.h"

CKtWrite::CKtWrite(uint32_t blockAddress, uint32_t blockCount, uint32_t blockSize, std::string name)
    : CKtDdiApi(std::move(name), scsi::kCdb10Length,
                scsi::Transfer10DataLength(blockCount, blockSize), 0, false),
      blockSize_(blockSize),
      blockCount_(blockCount),
      blockAddress_(blockAddress) {}

CKtWrite::~CKtWrite() = default;

void CKtWrite::PrepareCdb() {
  if (GetCommandArray() != nullptr) {
    scsi::FillTransfer10Cdb(Command(), scsi::kWrite10, blockAddress_, blockCount_);
  }
}

bool CKtWrite::IsDataOut() const { return true; }

int32_t CKtWrite::SetWriteData(const CKtByteArray& data) {
  return SetWriteData(data.Data(), data.GetSize());
}

int32_t CKtWrite::SetWriteData(const uint8_t* data, uint32_t count) {
  if (GetCommandArray() == nullptr) {
    return GetErrorCode();
  }
  // With 1024 bytes of block data the array is 1034 bytes long, so at most 1024 are taken.
  if (count > GetCommandArray()->GetSize() - scsi::kCdb10Length) {
    return kt::kPutDataTooLarge;
  }
  return Command().SetBytes(data, count, scsi::kCdb10Length);
}
