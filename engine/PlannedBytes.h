#pragma once

#include <cstdint>
#include <vector>

// What a planned write puts on its blocks, from its first block on. Only the bytes from
// `firstByte` on are the run's own: block 0's boot code and disk signature before the
// partition entries are left to the systems that use the card.
struct PlannedBytes {
  std::vector<uint8_t> bytes;
  uint32_t firstByte = 0;
};
