#include "KtStorageSystem.h"

KtStorageSystem::~KtStorageSystem() = default;

bool KtStorageSystem::IsWritable(const KtStorageHandle& /*handle*/) { return true; }

bool KtStorageSystem::DescribeDisk(const KtStorageHandle& /*handle*/, KtDiskTraits& /*traits*/) {
  return false;
}

std::vector<KtListedDisk> KtStorageSystem::ListDisks() { return {}; }
