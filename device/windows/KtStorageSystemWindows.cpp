#include "KtStorageSystem.h"

// The Windows storage system (volumes, physical drives, DeviceIoControl) is not written yet:
// without it the block device reports that it could not create its transport.
std::unique_ptr<KtStorageSystem> KtStorageSystem::Create() { return nullptr; }
