#include "KtStorageHandle.h"

#include <utility>

#include "KtStorageSystem.h"

KtStorageHandle::KtStorageHandle(KtStorageSystem* owner, Id id) : owner_(owner), id_(id) {
  if (owner_ == nullptr || id_ == kInvalidId) {
    owner_ = nullptr;
    id_ = kInvalidId;
  }
}

KtStorageHandle::KtStorageHandle(KtStorageHandle&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), id_(std::exchange(other.id_, kInvalidId)) {}

KtStorageHandle& KtStorageHandle::operator=(KtStorageHandle&& other) noexcept {
  if (this != &other) {
    Reset();
    owner_ = std::exchange(other.owner_, nullptr);
    id_ = std::exchange(other.id_, kInvalidId);
  }
  return *this;
}

KtStorageHandle::~KtStorageHandle() { Reset(); }

void KtStorageHandle::Reset() {
  if (IsValid()) {
    owner_->Release(id_);
  }
  owner_ = nullptr;
  id_ = kInvalidId;
}
