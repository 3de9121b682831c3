#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KtByteSource.h"

// The bytes of a source around a position, read ahead, so that walking many small headers one
// after another (zstd blocks, xz block headers) costs few reads.
class KtSourceWindow {
 public:
  explicit KtSourceWindow(KtByteSource& source);

  // Up to `size` bytes at `offset`, fewer at the end of the source; valid until the next call.
  // `size` is at most kBytes.
  const uint8_t* At(uint64_t offset, size_t size, size_t& available);

  static constexpr size_t kBytes = 64 * 1024;

 private:
  KtByteSource& source_;
  std::vector<uint8_t> bytes_;
  uint64_t start_ = 0;
  size_t count_ = 0;
  bool filled_ = false;  // read at least once
};
