#pragma once

#include <cstdint>

// Multi-byte fields of on-card structures, written and read byte by byte, least significant
// byte first.
namespace le {

void Put32(uint8_t* bytes, uint32_t value);
uint32_t Get32(const uint8_t* bytes);

}  // namespace le
