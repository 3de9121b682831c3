#include "KtFileLock.h"

#include <sys/file.h>

#include <cerrno>

KtFileLock::KtFileLock(int fd, int how) : fd_(fd) {
  int result = -1;
  do {
    result = ::flock(fd_, how);
  } while (result != 0 && errno == EINTR);
  locked_ = result == 0;
  error_ = locked_ ? 0 : errno;
}

KtFileLock::~KtFileLock() {
  if (locked_) {
    ::flock(fd_, LOCK_UN);
  }
}
