#include "KtStorageSystem.h"

KtStorageSystem::~KtStorageSystem() = default;

bool KtStorageSystem::IsWritable(const KtStorageHandle& /*handle*/) { return true; }

bool KtStorageSystem::IsWriteProtectedError(int32_t /*error*/) const { return false; }

bool KtStorageSystem::DescribeDisk(const KtStorageHandle& /*handle*/, KtDiskTraits& /*traits*/) {
  return false;
}

std::optional<std::string> KtStorageSystem::DiskSerial(const KtStorageHandle& /*handle*/) {
  return std::nullopt;
}

std::vector<KtListedDisk> KtStorageSystem::ListDisks() { return {}; }

KtSlotMedium KtStorageSystem::ProbeSlot(const std::string& /*path*/) { return {}; }
