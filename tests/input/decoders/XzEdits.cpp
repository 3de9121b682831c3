/*
 * Patches xz bytes in memory and recomputes the CRC32 over what changed, so that a decoder gets
 * past the checksums to the edited field. ClaimedSize builds a new index and gives it to
 * ReplaceIndex, which swaps it in and adjusts the footer. Both count back from the end of the
 * buffer, so the footer must be its last 12 bytes, with no stream padding behind it.
 */
#include "XzEdits.h"

#include <gtest/gtest.h>

#include "KtInputError.h"

namespace xz_edits {

namespace {

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      // The subtraction gives all ones when the low bit is set and 0 otherwise, which applies the
      // polynomial without a branch.
      crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
  }
  return ~crc;
}

}  // namespace

uint32_t Le32(const Bytes& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
         (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

void PutLe32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void Reseal(Bytes& bytes, size_t from, size_t size, size_t at) {
  PutLe32(bytes, at, Crc32(bytes.data() + from, size));
}

// The xz varint (7 bits a byte, low first) of `value`, and the one at `at` read back.
namespace {

void PutVarint(Bytes& bytes, uint64_t value) {
  do {
    bytes.push_back(static_cast<uint8_t>((value & 0x7F) | (value >= 0x80 ? 0x80 : 0)));
    value >>= 7;
  } while (value != 0);
}
uint64_t Varint(const Bytes& bytes, size_t& at) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = bytes[at++];
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      return value;
    }
  }
}

}  // namespace

void ReplaceIndex(Bytes& xz, const Bytes& index) {
  const size_t footer = xz.size() - 12;
  // The footer holds the index size in 4-byte units less one: a stored 3 means 16 bytes.
  const size_t indexSize = (Le32(xz, footer + 4) + 1) * 4;
  // Copied first, because the resize below drops the footer along with the old index.
  Bytes tail(xz.end() - 12, xz.end());
  xz.resize(footer - indexSize);
  xz.insert(xz.end(), index.begin(), index.end());
  xz.insert(xz.end(), tail.begin(), tail.end());
  const size_t moved = xz.size() - 12;
  PutLe32(xz, moved + 4, static_cast<uint32_t>(index.size() / 4 - 1));
  // The footer's CRC covers the backward size and the two flag bytes, so it is taken after the new
  // size is in place.
  Reseal(xz, moved + 4, 6, moved);
}

void ExpectInputError(const std::string& expected, const std::function<void()>& action) {
  try {
    action();
    ADD_FAILURE() << "nothing raised; expected " << expected;
  } catch (const KtInputError& error) {
    EXPECT_EQ(expected, error.what());
  }
}

std::function<void(Bytes&)> ClaimedSize(uint64_t bytes) {
  return [bytes](Bytes& xz) {
    const size_t footer = xz.size() - 12;
    const size_t indexSize = (Le32(xz, footer + 4) + 1) * 4;
    // The 1 skips the zero byte that marks an index; Varint then moves `at` past each number it
    // reads.
    size_t at = footer - indexSize + 1;
    ASSERT_EQ(1u, Varint(xz, at)) << "not a one-block file";
    const uint64_t unpadded = Varint(xz, at);
    Bytes index = {0x00};
    PutVarint(index, 1);
    PutVarint(index, unpadded);
    PutVarint(index, bytes);
    // Rounds up to a multiple of four with zeros and adds four bytes for the CRC: 9 bytes become
    // 12 + 4 = 16.
    index.resize((index.size() + 3) / 4 * 4 + 4);
    Reseal(index, 0, index.size() - 4, index.size() - 4);
    ReplaceIndex(xz, index);
  };
}

}  // namespace xz_edits
