#pragma once

#include <cstddef>
#include <cstdint>

#include "KtByteSource.h"
#include "KtInputStream.h"

// The stored bytes as they are. The source must outlive the stream.
class KtPlainStream : public KtInputStream {
 public:
  explicit KtPlainStream(KtByteSource& source);

  // Raises KtInputError when the source ends before the size it had when it was opened.
  size_t Read(uint8_t* data, size_t size) override;

 private:
  KtByteSource& source_;
  uint64_t offset_ = 0;
};
