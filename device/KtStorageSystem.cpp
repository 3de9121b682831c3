#include "KtStorageSystem.h"

KtStorageSystem::~KtStorageSystem() = default;

bool KtStorageSystem::IsWritable(const KtStorageHandle& /*handle*/) { return true; }
