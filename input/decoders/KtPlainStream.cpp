/*
 * Passes the source's bytes on unchanged; the first short read ends it for good.
 */
#include "KtPlainStream.h"

KtPlainStream::KtPlainStream(KtByteSource& source) : source_(source) {}

size_t KtPlainStream::Read(uint8_t* data, size_t size) {
  if (ended_) {
    return 0;
  }
  const size_t count = source_.ReadAt(offset_, data, size);
  offset_ += count;
  ended_ = count < size;
  return count;
}
