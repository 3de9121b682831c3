#pragma once

#include <cstddef>
#include <cstdint>

// A page-aligned buffer (so aligned for any sector size) for transfers on disk handles,
// released when the owner goes. Move-only; empty when the allocation failed.
class KtAlignedBuffer {
 public:
  explicit KtAlignedBuffer(size_t bytes);
  KtAlignedBuffer(KtAlignedBuffer&& other) noexcept;
  KtAlignedBuffer& operator=(KtAlignedBuffer&& other) noexcept;
  KtAlignedBuffer(const KtAlignedBuffer&) = delete;
  KtAlignedBuffer& operator=(const KtAlignedBuffer&) = delete;
  ~KtAlignedBuffer();

  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  bool IsEmpty() const { return data_ == nullptr; }

 private:
  void Release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
