/*
 * Serves reads by position from a byte vector it owns.
 */
#include "KtMemorySource.h"

#include <algorithm>
#include <utility>

KtMemorySource::KtMemorySource(std::string name, std::vector<uint8_t> bytes)
    : name_(std::move(name)), bytes_(std::move(bytes)) {}

size_t KtMemorySource::ReadAt(uint64_t offset, uint8_t* data, size_t size) {
  if (offset >= bytes_.size()) {
    return 0;
  }
  // The check above keeps this subtraction from wrapping. Of 10 bytes, 8 asked at offset 6 give 4.
  const size_t count = std::min<uint64_t>(size, bytes_.size() - offset);
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, data);
  return count;
}
