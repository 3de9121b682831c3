#pragma once

#include <cstdint>

// A cylinder/head/sector address: cylinder and head count from 0, the sector from 1.
struct ChsAddress {
  uint16_t cylinder = 0;
  uint16_t head = 0;
  uint8_t sector = 0;

  bool operator==(const ChsAddress&) const = default;
};
