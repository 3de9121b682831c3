#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One planned region of a card compared with what the run would write there: its name, its
// blocks, and the first block that differs (none when the region holds what was planned).
struct RegionCheck {
  std::string name;
  uint64_t start = 0;
  uint64_t count = 0;
  std::optional<uint64_t> firstDifference;
  // Only the bytes a system changes once it uses the card differ (a FAT volume's tables and
  // root folder): formatted as planned, in use since.
  bool inUse = false;
};
