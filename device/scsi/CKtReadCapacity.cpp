/*
 * Asks for a disk's size with a ten-byte command and reads the two numbers of the answer from the
 * kept response array.
 */
#include "CKtReadCapacity.h"

#include <utility>

#include "KtErrorCodes.h"
#include "ReadCapacityData.h"
#include "ScsiOperationCodes.h"

CKtReadCapacity::CKtReadCapacity(std::string name)
    : CKtDdiApi(std::move(name), scsi::kCdb10Length, 0, scsi::kReadCapacityReplyLength, true) {}

CKtReadCapacity::~CKtReadCapacity() = default;

// Only the operation code is set; the rest of the block stays zero from the base constructor.
void CKtReadCapacity::PrepareCdb() { Command().SetAt(0, scsi::kReadCapacity10); }

int32_t CKtReadCapacity::GetData(uint32_t& lastBlockAddress, uint32_t& blockLength) const {
  const CKtByteArray* reply = Response();
  if (reply == nullptr) {
    return kt::kInvalidRequest;
  }
  reply->GetUInt32(lastBlockAddress, scsi::capacity::kLastAddressOffset);
  return reply->GetUInt32(blockLength, scsi::capacity::kBlockLengthOffset);
}
