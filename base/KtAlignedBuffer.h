#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// A buffer that blocks are read into from a card, page-aligned so that the storage system can
// read into it past the page cache. It only grows.
class KtAlignedBuffer {
 public:
  KtAlignedBuffer() = default;
  explicit KtAlignedBuffer(std::size_t bytes) { Reserve(bytes); }

  // Room for at least `bytes`; what the buffer held is not kept.
  void Reserve(std::size_t bytes) {
    if (bytes > size_) {
      data_.reset(static_cast<uint8_t*>(::operator new[](bytes, kAlignment)));
      size_ = bytes;
    }
  }
  uint8_t* Data() { return data_.get(); }
  const uint8_t* Data() const { return data_.get(); }

 private:
  static constexpr std::align_val_t kAlignment{4096};
  struct Release {
    void operator()(uint8_t* data) const { ::operator delete[](data, kAlignment); }
  };

  std::unique_ptr<uint8_t, Release> data_;
  std::size_t size_ = 0;
};
