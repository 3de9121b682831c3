#pragma once

#include <cstddef>
#include <cstdint>

// A page-aligned buffer (so aligned for any sector size) for transfers on disk handles,
// released when the owner goes. Move-only; empty when the allocation failed.
class KtWindowsAlignedBuffer {
 public:
  explicit KtWindowsAlignedBuffer(size_t bytes);
  KtWindowsAlignedBuffer(KtWindowsAlignedBuffer&& other) noexcept;
  KtWindowsAlignedBuffer& operator=(KtWindowsAlignedBuffer&& other) noexcept;
  KtWindowsAlignedBuffer(const KtWindowsAlignedBuffer&) = delete;
  KtWindowsAlignedBuffer& operator=(const KtWindowsAlignedBuffer&) = delete;
  ~KtWindowsAlignedBuffer();

  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  bool IsEmpty() const { return data_ == nullptr; }

 private:
  void Release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
