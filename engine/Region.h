#pragma once

#include <cstdint>

// A run of blocks on the card: its first block and its length in blocks.
struct Region {
  uint32_t start = 0;
  uint32_t count = 0;

  // The block behind the last one, in 64 bits so that it never wraps.
  uint64_t End() const { return static_cast<uint64_t>(start) + count; }

  bool operator==(const Region&) const = default;
};
