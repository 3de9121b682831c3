#pragma once

#include <cstdint>

#include "CKtByteArray.h"
#include "KtLittleEndian.h"

// Little-endian fields of on-card structures, written into a byte array. A field that would
// not fit inside the array is not written at all.
namespace byte_fields {

inline bool Fits(const CKtByteArray& bytes, uint32_t pos, uint32_t width) {
  return uint64_t{pos} + width <= bytes.GetSize();
}

inline void PutLe16(CKtByteArray& bytes, uint32_t pos, uint16_t value) {
  if (Fits(bytes, pos, 2)) {
    le::Put16(bytes.Data() + pos, value);
  }
}

inline void PutLe32(CKtByteArray& bytes, uint32_t pos, uint32_t value) {
  if (Fits(bytes, pos, 4)) {
    le::Put32(bytes.Data() + pos, value);
  }
}

inline void PutText(CKtByteArray& bytes, uint32_t pos, const char* text, uint32_t length) {
  bytes.SetBytes(reinterpret_cast<const uint8_t*>(text), length, pos);
}

}  // namespace byte_fields
