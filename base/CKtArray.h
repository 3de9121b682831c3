#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "CKtBase.h"
#include "KtErrorCodes.h"

// A fixed-size array whose element access tests its bounds. New arrays are zero-filled;
// the element count changes only through Allocate, Release and (for bytes) RemoveAt.
template <typename T>
class CKtArray : public CKtBase {
 public:
  CKtArray(uint32_t count, std::string name) : CKtBase(std::move(name)) {
    CKtArray::Allocate(count);
  }
  CKtArray(const CKtArray&) = delete;
  CKtArray& operator=(const CKtArray&) = delete;
  ~CKtArray() override { CKtArray::Release(); }

  virtual uint32_t GetSize() const { return size_; }

  virtual int32_t GetAt(uint32_t pos, T& out) const {
    if (pos >= GetSize()) {
      return kt::kInvalidPos;
    }
    out = data_[pos];
    return kt::kSuccess;
  }

  virtual T* ElementAt(uint32_t pos) { return pos < GetSize() ? &data_[pos] : nullptr; }

  virtual int32_t SetAt(uint32_t pos, T value) {
    if (pos >= GetSize()) {
      return kt::kInvalidPos;
    }
    data_[pos] = value;
    return kt::kSuccess;
  }

  virtual int32_t Clear() {
    std::fill_n(data_.get(), GetSize(), T{});
    return kt::kSuccess;
  }

  virtual int32_t Fill(T value) {
    std::fill_n(data_.get(), GetSize(), value);
    return kt::kSuccess;
  }

  virtual int32_t Reverse() {
    std::reverse(data_.get(), data_.get() + GetSize());
    return kt::kSuccess;
  }

  // Replaces the buffer with one of `count` zero elements. Raises std::bad_alloc when no
  // buffer can be had.
  virtual int32_t Allocate(uint32_t count) {
    data_.reset(count != 0 ? new T[count]() : nullptr);
    size_ = count;
    CKtArray::Clear();
    errorCode_ = kt::kSuccess;
    return kt::kSuccess;
  }

  virtual void Release() {
    size_ = 0;
    data_.reset();
  }

 protected:
  T* Storage() const { return data_.get(); }
  void ShrinkTo(uint32_t count) { size_ = count; }

 private:
  std::unique_ptr<T[]> data_;
  uint32_t size_ = 0;
};
