#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "KtByteSource.h"

// The stored bytes of a file named on the command line: a regular file, or a block device
// whose size the system gives. The constructor refuses anything else (a FIFO, a directory, a
// socket, a character device) at once with KtInputError, without blocking on it; a missing or
// unreadable file raises KtInputError with the system's reason. One implementation per
// platform (linux/, windows/).
class KtFileSource : public KtByteSource {
 public:
  explicit KtFileSource(const std::string& path);
  ~KtFileSource() override;

  const std::string& Name() const override { return path_; }
  uint64_t Size() const override { return size_; }
  // Reads by position, so that several streams may read the file at once. A read cut short by
  // a signal is taken up again: it ends in the storage's own time, and the run's interruption is
  // seen by whoever drives the transfer, at its next piece.
  size_t ReadAt(uint64_t offset, uint8_t* data, size_t size) override;

 private:
  struct Handle;  // the platform's open file
  std::string path_;
  std::unique_ptr<Handle> handle_;
  uint64_t size_ = 0;
};
