/*
 * Derives each byte from its index and the seed alone; seeds 0 and 253 agree.
 */
#include "BytePattern.h"

std::vector<uint8_t> BytePattern(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    data[i] = static_cast<uint8_t>((i * 31 + i / 4096 + seed) % 253);
  }
  return data;
}
