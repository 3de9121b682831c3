/*
 * Implements the byte buffer's typed access with two shift loops, so the stored order does not
 * depend on the machine's own byte order. Fits guards the calls that take a position, and a
 * refused call leaves the buffer and the caller's output untouched. Assignment and RemoveAt are
 * the operations here that change the size of an existing array.
 */
#include "CKtByteArray.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

CKtByteArray::CKtByteArray(uint32_t count, std::string name)
    : CKtArray<uint8_t>(count, std::move(name)) {}

CKtByteArray::~CKtByteArray() = default;

CKtByteArray& CKtByteArray::operator=(const CKtByteArray& other) {
  // Self-assignment must stop here, because Release would destroy the bytes about to be copied.
  if (this == &other) {
    return *this;
  }
  // The old bytes go first: if Allocate then throws, this array is left empty. The name is not
  // copied.
  Release();
  Allocate(other.GetSize());
  if (GetSize() != 0) {
    std::memcpy(Storage(), other.Storage(), GetSize());
  }
  return *this;
}

bool CKtByteArray::Fits(uint32_t pos, uint64_t width) const {
  // The sum is taken in 64 bits so that it cannot wrap: position 0xFFFFFFFF with width 2 gives
  // 0x100000001 and is refused, where 32 bits would give 1.
  return static_cast<uint64_t>(pos) + width <= GetSize();
}

int32_t CKtByteArray::GetBigEndian(uint64_t& out, uint32_t pos, uint32_t width) const {
  if (!Fits(pos, width)) {
    return kt::kInvalidRequest;
  }
  uint64_t value = 0;
  for (uint32_t i = 0; i < width; ++i) {
    // Each step makes room for the next lower byte: 0x01 then 0x02 gives 0x0102, or 258. A width
    // above 8 would push the first bytes out.
    value = (value << 8) | Storage()[pos + i];
  }
  out = value;
  return kt::kSuccess;
}

int32_t CKtByteArray::SetBigEndian(uint64_t value, uint32_t pos, uint32_t width) {
  if (!Fits(pos, width)) {
    return kt::kInvalidRequest;
  }
  // Runs from the last byte to the first, taking the low byte each time: 0x0102 puts 0x02 at pos +
  // 1, then 0x01 at pos.
  for (uint32_t i = width; i-- > 0;) {
    Storage()[pos + i] = static_cast<uint8_t>(value & 0xFF);
    value >>= 8;
  }
  return kt::kSuccess;
}

int32_t CKtByteArray::GetUInt16(uint16_t& out, uint32_t pos) const {
  uint64_t value = 0;
  const int32_t result = GetBigEndian(value, pos, 2);
  if (result == kt::kSuccess) {
    out = static_cast<uint16_t>(value);
  }
  return result;
}

int32_t CKtByteArray::GetUInt32(uint32_t& out, uint32_t pos) const {
  uint64_t value = 0;
  const int32_t result = GetBigEndian(value, pos, 4);
  if (result == kt::kSuccess) {
    out = static_cast<uint32_t>(value);
  }
  return result;
}

int32_t CKtByteArray::GetUInt64(uint64_t& out, uint32_t pos) const {
  return GetBigEndian(out, pos, 8);
}

int32_t CKtByteArray::GetBool(bool& out, uint32_t pos) const {
  if (!Fits(pos, 1)) {
    return kt::kInvalidRequest;
  }
  out = Storage()[pos] != 0;
  return kt::kSuccess;
}

int32_t CKtByteArray::GetBytes(uint8_t* dest, uint32_t count, uint32_t pos) const {
  if (!Fits(pos, count)) {
    return kt::kInvalidRequest;
  }
  // A count of 0 succeeds even at the end position, and the pointers are then not used.
  if (count != 0) {
    std::memcpy(dest, Storage() + pos, count);
  }
  return kt::kSuccess;
}

int32_t CKtByteArray::SetUInt16(uint16_t value, uint32_t pos) {
  return SetBigEndian(value, pos, 2);
}

int32_t CKtByteArray::SetUInt32(uint32_t value, uint32_t pos) {
  return SetBigEndian(value, pos, 4);
}

int32_t CKtByteArray::SetUInt64(uint64_t value, uint32_t pos) {
  return SetBigEndian(value, pos, 8);
}

int32_t CKtByteArray::SetBool(bool value, uint32_t pos) {
  if (!Fits(pos, 1)) {
    return kt::kInvalidRequest;
  }
  Storage()[pos] = value ? 1 : 0;
  return kt::kSuccess;
}

int32_t CKtByteArray::SetBytes(const uint8_t* src, uint32_t count, uint32_t pos) {
  if (!Fits(pos, count)) {
    return kt::kInvalidRequest;
  }
  if (count != 0) {
    // memmove allows src to point into this same array.
    std::memmove(Storage() + pos, src, count);
  }
  return kt::kSuccess;
}

int32_t CKtByteArray::RemoveAt(uint32_t pos, uint32_t count) {
  // Unlike the other calls, a position equal to the size is refused even when count is 0.
  if (pos >= GetSize() || !Fits(pos, count)) {
    return kt::kInvalidRequest;
  }
  // With size 10, pos 2 and count 3 the tail is 5: bytes 5 to 9 move to 2 to 6, and the size
  // becomes 7.
  const uint32_t tail = GetSize() - pos - count;
  if (tail != 0) {
    std::memmove(Storage() + pos, Storage() + pos + count, tail);
  }
  // Only the element count drops; the buffer is not reallocated, so pointers into it stay valid.
  ShrinkTo(GetSize() - count);
  return kt::kSuccess;
}

std::wstring CKtByteArray::ToHexString() const {
  std::wstring text;
  for (uint32_t i = 0; i < GetSize(); ++i) {
    wchar_t item[7];
    std::swprintf(item, 7, L"0x%x", static_cast<unsigned>(Storage()[i]));
    text += item;
    if (i + 1 < GetSize()) {
      text += L", ";
    }
  }
  return text;
}

bool CKtByteArray::IsEqual(const CKtByteArray& other) const {
  if (GetSize() != other.GetSize()) {
    return false;
  }
  // Two empty arrays are equal without calling memcmp, since their storage may be null.
  return GetSize() == 0 || std::memcmp(Storage(), other.Storage(), GetSize()) == 0;
}
