#pragma once

#include <cstdint>

#include "KtStorageDescriptor.h"

// The reply a disk gives to INQUIRY or READ CAPACITY(10), made from what the storage stack
// says of it, for a handle on which the system sends no SCSI commands: standard inquiry data of
// a direct-access device with its unit present and the names of the descriptor (see
// StandardInquiry.h), or the capacity in the layout of ReadCapacityData.h.
namespace scsi {

// Fills `length` bytes of `reply` (zeros beyond the data) when `operationCode` is one of the
// two and the descriptor tells the capacity it needs; false otherwise, with `reply` untouched.
bool ReplyFromDescriptor(uint8_t operationCode, const KtStorageDescriptor& descriptor,
                         uint8_t* reply, uint32_t length);

}  // namespace scsi
