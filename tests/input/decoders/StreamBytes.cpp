/*
 * Collects a stream's data through one reused buffer until a Read returns 0; shorter reads before
 * that are fine.
 */
#include "StreamBytes.h"

std::vector<uint8_t> ReadAll(KtInputStream& stream, size_t piece) {
  std::vector<uint8_t> data;
  std::vector<uint8_t> buffer(piece);
  while (const size_t count = stream.Read(buffer.data(), buffer.size())) {
    data.insert(data.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return data;
}
