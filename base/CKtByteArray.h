#pragma once

#include <cstdint>
#include <string>

#include "CKtArray.h"

// The one buffer type passed between all layers. Typed accessors are big-endian and take the
// value or destination first and the position last; each checks the whole run before it
// touches a byte and gives -3 when the run does not fit.
class CKtByteArray : public CKtArray<uint8_t> {
 public:
  explicit CKtByteArray(uint32_t count = 0, std::string name = "CKtByteArray");
  CKtByteArray(const CKtByteArray&) = delete;
  CKtByteArray& operator=(const CKtByteArray& other);
  ~CKtByteArray() override;

  int32_t GetUInt16(uint16_t& out, uint32_t pos) const;
  int32_t GetUInt32(uint32_t& out, uint32_t pos) const;
  int32_t GetUInt64(uint64_t& out, uint32_t pos) const;
  int32_t GetBool(bool& out, uint32_t pos) const;
  int32_t GetBytes(uint8_t* dest, uint32_t count, uint32_t pos) const;

  int32_t SetUInt16(uint16_t value, uint32_t pos);
  int32_t SetUInt32(uint32_t value, uint32_t pos);
  int32_t SetUInt64(uint64_t value, uint32_t pos);
  int32_t SetBool(bool value, uint32_t pos);
  int32_t SetBytes(const uint8_t* src, uint32_t count, uint32_t pos);

  // Removes `count` bytes at `pos`, moving the rest down; the array becomes `count` bytes
  // shorter.
  int32_t RemoveAt(uint32_t pos, uint32_t count);

  // Every byte as "0x%x", separated by ", ".
  std::wstring ToHexString() const;

  bool IsEqual(const CKtByteArray& other) const;
  bool operator!=(const CKtByteArray& other) const { return !IsEqual(other); }

  // The array's own storage from position 0, for transfers that read or write it directly.
  uint8_t* Data() { return Storage(); }
  const uint8_t* Data() const { return Storage(); }

 private:
  bool Fits(uint32_t pos, uint64_t width) const;
  int32_t GetBigEndian(uint64_t& out, uint32_t pos, uint32_t width) const;
  int32_t SetBigEndian(uint64_t value, uint32_t pos, uint32_t width);
};
