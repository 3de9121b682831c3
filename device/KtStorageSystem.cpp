#include "KtStorageSystem.h"

KtStorageSystem::~KtStorageSystem() = default;
