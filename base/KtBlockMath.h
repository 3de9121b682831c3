#pragma once

#include <cstdint>

namespace kt {

// Whole blocks needed to hold `bytes` bytes: the byte count divided by the block size,
// rounded up. A block size of 0 gives 0 blocks.
constexpr uint64_t BlocksFor(uint64_t bytes, uint32_t blockSize) {
  if (blockSize == 0) {
    return 0;
  }
  return bytes / blockSize + (bytes % blockSize != 0 ? 1 : 0);
}

}  // namespace kt
