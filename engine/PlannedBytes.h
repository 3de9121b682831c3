#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// What a planned write puts on its blocks, from its first block on. Only the bytes from
// `firstByte` on are the run's own: block 0's boot code and disk signature before the
// partition entries are left to the systems that use the card.
struct PlannedBytes {
  std::vector<uint8_t> bytes;
  uint32_t firstByte = 0;
  // Byte ranges [first, end) a system that uses the card rewrites as it goes (a FAT32 volume's
  // free-cluster count and next-free hint): never compared.
  std::vector<std::pair<uint64_t, uint64_t>> ignored;
  // Bytes of which the bits of a mask are a system's to set while it has the volume mounted (a
  // FAT volume's dirty flag): those bits are never compared, the byte's other bits are.
  std::vector<std::pair<uint64_t, uint8_t>> ignoredBits;
  // From this byte on (0: none) the bytes are those a system changes once the card is used (a
  // FAT volume's tables and root folder): a difference there tells use, not a wrong card.
  uint64_t inUseFrom = 0;
};
