#pragma once

#include <cstdint>

#include "CKtByteArray.h"

// Little-endian fields of on-card structures, written byte by byte into a byte array.
namespace byte_fields {

inline void PutLe16(CKtByteArray& bytes, uint32_t pos, uint16_t value) {
  bytes.SetAt(pos, static_cast<uint8_t>(value & 0xFF));
  bytes.SetAt(pos + 1, static_cast<uint8_t>(value >> 8));
}

inline void PutLe32(CKtByteArray& bytes, uint32_t pos, uint32_t value) {
  for (uint32_t i = 0; i < 4; ++i) {
    bytes.SetAt(pos + i, static_cast<uint8_t>(value >> (8 * i)));
  }
}

inline void PutText(CKtByteArray& bytes, uint32_t pos, const char* text, uint32_t length) {
  bytes.SetBytes(reinterpret_cast<const uint8_t*>(text), length, pos);
}

}  // namespace byte_fields
