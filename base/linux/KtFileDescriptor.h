#pragma once

// An open file descriptor, closed when the owner goes. Move-only; -1 when empty.
class KtFileDescriptor {
 public:
  KtFileDescriptor() = default;
  explicit KtFileDescriptor(int fd) : fd_(fd) {}
  KtFileDescriptor(KtFileDescriptor&& other) noexcept;
  KtFileDescriptor& operator=(KtFileDescriptor&& other) noexcept;
  KtFileDescriptor(const KtFileDescriptor&) = delete;
  KtFileDescriptor& operator=(const KtFileDescriptor&) = delete;
  ~KtFileDescriptor();

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  void Reset();

 private:
  int fd_ = -1;
};
