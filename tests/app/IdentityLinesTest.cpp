#include "IdentityLines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IdentityLines, VendorProductAndTheCapacityWhenKnown) {
  struct Case {
    KtDeviceIdentity identity;
    std::string lines;
  };
  const Case cases[] = {
      {{"ACME", "Card Reader ?", 200000, 4},
       "device vendor = ACME\n"
       "device product = Card Reader ?\n"
       "device capacity = 800000 bytes (0x30d40 blocks of 4 bytes)\n"},
      // More blocks than READ CAPACITY(10) can name: no capacity line.
      {{"ACME", "Card Reader ?", std::nullopt, 512},
       "device vendor = ACME\ndevice product = Card Reader ?\n"},
      // A capacity beyond 32 bits of bytes.
      {{"", "", 0x80000000ull, 4096},
       "device vendor = \ndevice product = \n"
       "device capacity = 8796093022208 bytes (0x80000000 blocks of 4096 bytes)\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.lines, FormatDeviceIdentity(c.identity));
  }
}

}  // namespace
