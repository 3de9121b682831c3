#include "KtPassThroughRequest.h"
#include "KtWindowsStorageSystem.h"
#include "ScsiPassThroughIo.h"

// An image file has no SCSI target behind it: the storage stack refuses the request on it
// (ERROR_INVALID_FUNCTION) as it refuses any control request a file does not know.
int32_t KtWindowsStorageSystem::SendPassThrough(const KtStorageHandle& handle,
                                                KtPassThroughRequest& request) {
  const Entry* entry = Find(handle);
  if (entry == nullptr) {
    return lastError_;
  }
  const int32_t error = SendScsiPassThroughRequest(entry->handle.Get(), request);
  if (error != 0) {
    lastError_ = error;
  }
  return error;
}
