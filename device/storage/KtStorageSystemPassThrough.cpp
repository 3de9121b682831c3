#include "KtPassThroughRequest.h"
#include "KtStorageSystem.h"

int32_t KtStorageSystem::SendPassThrough(const KtStorageHandle& /*handle*/,
                                         KtPassThroughRequest& /*request*/) {
  return kPassThroughUnsupported;
}

bool KtStorageSystem::QueryDescriptor(const KtStorageHandle& /*handle*/,
                                      KtStorageDescriptor& /*descriptor*/) {
  return false;
}
