#pragma once

#include <cstddef>
#include <cstdint>

#include "KtByteSource.h"
#include "KtInputStream.h"

// The stored bytes as they are, to wherever the source ends when it is read. A file that
// changed since it was measured (cut, grown, or a kernel file whose size is a page) gives other
// than its measured size; whoever reads it counts the bytes against that size. The source must
// outlive the stream.
class KtPlainStream : public KtInputStream {
 public:
  explicit KtPlainStream(KtByteSource& source);

  size_t Read(uint8_t* data, size_t size) override;

 private:
  KtByteSource& source_;
  uint64_t offset_ = 0;
  bool ended_ = false;
};
