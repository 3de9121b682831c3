#include "KtLinuxStorageSystem.h"
#include "KtPassThroughRequest.h"
#include "ScsiGenericIo.h"

int32_t KtLinuxStorageSystem::SendPassThrough(const KtStorageHandle& handle,
                                              KtPassThroughRequest& request) {
  Entry* entry = Find(handle);
  if (entry == nullptr) {
    return lastError_;
  }
  const int32_t error = SendScsiGenericRequest(entry->fd.Get(), request);
  if (error != 0) {
    lastError_ = error;
  }
  return error;
}
