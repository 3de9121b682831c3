#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "KtLittleEndian.h"

namespace {

// On-card fields are least significant byte first whatever the host's byte order; a read gives
// back what was written, including values with the top bit set.
TEST(KtLittleEndianTest, FieldsAreLeastSignificantByteFirst) {
  struct Case {
    uint32_t value;
    std::array<uint8_t, 4> bytes;
  };
  const Case cases[] = {
      {0x00000000, {0x00, 0x00, 0x00, 0x00}},
      {0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {0xAA550000, {0x00, 0x00, 0x55, 0xAA}},
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 6> field{0xEE, 0, 0, 0, 0, 0xEE};
    le::Put32(&field[1], c.value);
    EXPECT_EQ((std::array<uint8_t, 4>{field[1], field[2], field[3], field[4]}), c.bytes)
        << std::hex << c.value;
    EXPECT_EQ(field[0], 0xEE);
    EXPECT_EQ(field[5], 0xEE);
    EXPECT_EQ(le::Get32(&field[1]), c.value);

    const auto high = static_cast<uint16_t>(c.value >> 16);
    le::Put16(&field[1], high);
    EXPECT_EQ(field[1], c.bytes[2]);
    EXPECT_EQ(field[2], c.bytes[3]);
    EXPECT_EQ(field[3], c.bytes[2]);  // the byte after a 16-bit field is left alone
    EXPECT_EQ(le::Get16(&field[1]), high);
  }
}

}  // namespace
