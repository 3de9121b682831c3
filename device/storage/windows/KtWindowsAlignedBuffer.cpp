#include "KtWindowsAlignedBuffer.h"

#include <windows.h>

#include <utility>

KtWindowsAlignedBuffer::KtWindowsAlignedBuffer(size_t bytes) {
  if (bytes != 0) {
    data_ = static_cast<uint8_t*>(
        ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    size_ = data_ != nullptr ? bytes : 0;
  }
}

KtWindowsAlignedBuffer::KtWindowsAlignedBuffer(KtWindowsAlignedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

KtWindowsAlignedBuffer& KtWindowsAlignedBuffer::operator=(KtWindowsAlignedBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

KtWindowsAlignedBuffer::~KtWindowsAlignedBuffer() { Release(); }

void KtWindowsAlignedBuffer::Release() {
  if (data_ != nullptr) {
    ::VirtualFree(data_, 0, MEM_RELEASE);
  }
  data_ = nullptr;
  size_ = 0;
}
