#include "KtFileDescriptor.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

KtFileDescriptor::KtFileDescriptor(KtFileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

KtFileDescriptor& KtFileDescriptor::operator=(KtFileDescriptor&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

KtFileDescriptor::~KtFileDescriptor() { Reset(); }

void KtFileDescriptor::Reset() {
  if (fd_ >= 0) {
    const int saved = errno;  // closing must not hide the error of the call that failed
    ::close(fd_);
    errno = saved;
  }
  fd_ = -1;
}
