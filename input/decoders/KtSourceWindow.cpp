#include "KtSourceWindow.h"

#include <algorithm>

KtSourceWindow::KtSourceWindow(KtByteSource& source) : source_(source), bytes_(kBytes) {}

const uint8_t* KtSourceWindow::At(uint64_t offset, size_t size, size_t& available) {
  const bool inside = offset >= start_ && offset + size <= start_ + count_;
  // A window that came short holds the end of the source: what lies past it is not read again.
  const bool pastEnd =
      filled_ && count_ < bytes_.size() && offset >= start_ && offset <= start_ + count_;
  if (!inside && !pastEnd) {
    start_ = offset;
    count_ = source_.ReadAt(offset, bytes_.data(), bytes_.size());
    filled_ = true;
  }
  available = static_cast<size_t>(std::min<uint64_t>(size, start_ + count_ - offset));
  return bytes_.data() + (offset - start_);
}
