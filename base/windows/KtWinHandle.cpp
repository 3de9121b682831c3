#include "KtWinHandle.h"

#include <utility>

KtWinHandle::KtWinHandle(KtWinHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}

KtWinHandle& KtWinHandle::operator=(KtWinHandle&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
  }
  return *this;
}

KtWinHandle::~KtWinHandle() { Reset(); }

void KtWinHandle::Reset() {
  if (IsOpen()) {
    ::CloseHandle(handle_);
  }
  handle_ = INVALID_HANDLE_VALUE;
}
