#pragma once

// A whole-file lock (flock) on an open descriptor, waited for and held until the owner goes;
// the descriptor stays its opener's. `how` is LOCK_EX or LOCK_SH.
class KtFileLock {
 public:
  KtFileLock(int fd, int how);
  KtFileLock(const KtFileLock&) = delete;
  KtFileLock& operator=(const KtFileLock&) = delete;
  ~KtFileLock();

  // False where the file could not be locked (a file system without locks); Error() says why.
  bool Locked() const { return locked_; }
  int Error() const { return error_; }

 private:
  int fd_;
  bool locked_ = false;
  int error_ = 0;
};
