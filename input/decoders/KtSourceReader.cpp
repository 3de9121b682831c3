/*
 * Refills one buffer from a running offset until a short read marks the end for good.
 */
#include "KtSourceReader.h"

KtSourceReader::KtSourceReader(KtByteSource& source) : source_(source), piece_(kPieceBytes) {}

size_t KtSourceReader::Next() {
  if (ended_) {
    return 0;
  }
  const size_t count = source_.ReadAt(offset_, piece_.data(), piece_.size());
  offset_ += count;
  ended_ = count < piece_.size();
  return count;
}
