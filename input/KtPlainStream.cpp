/*
 * Hands out a source's bytes in order, keeping its own offset. It returns 0 only at the end or for
 * a request of 0 bytes; a short read raises an error.
 */
#include "KtPlainStream.h"

#include <algorithm>

#include "KtInputError.h"
#include "KtInputTexts.h"

KtPlainStream::KtPlainStream(KtByteSource& source) : source_(source) {}

size_t KtPlainStream::Read(uint8_t* data, size_t size) {
  const uint64_t end = source_.Size();
  if (offset_ >= end) {
    return 0;
  }
  const size_t wanted = std::min<uint64_t>(size, end - offset_);
  const size_t count = source_.ReadAt(offset_, data, wanted);
  if (count < wanted) {
    throw KtInputError(source_.Name(), input_text::kShorterWhileRead);
  }
  offset_ += count;
  return count;
}
