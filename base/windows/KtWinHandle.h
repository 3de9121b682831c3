#pragma once

#include <windows.h>

// An open Windows handle, closed when the owner goes. Move-only; INVALID_HANDLE_VALUE when
// empty (a null handle counts as empty too).
class KtWinHandle {
 public:
  KtWinHandle() = default;
  explicit KtWinHandle(HANDLE handle) : handle_(handle) {}
  KtWinHandle(KtWinHandle&& other) noexcept;
  KtWinHandle& operator=(KtWinHandle&& other) noexcept;
  KtWinHandle(const KtWinHandle&) = delete;
  KtWinHandle& operator=(const KtWinHandle&) = delete;
  ~KtWinHandle();

  HANDLE Get() const { return handle_; }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void Reset();

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};
