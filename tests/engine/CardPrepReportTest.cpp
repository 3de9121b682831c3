// The two queries behind the report of -i, on hand-made block 0 images: whether the card
// holds a valid firmware partition, and how many blocks it has.
#include <gtest/gtest.h>

#include <vector>

#include "CardPrepHarness.h"

namespace {

struct Entry {
  uint32_t index;
  uint8_t type;
  uint32_t start;
  uint32_t count;
};

// Entries not listed stay zero, as do the status and CHS bytes of the listed ones. The signature
// bytes are parameters so that a case can swap them.
std::vector<uint8_t> Sector(const std::vector<Entry>& entries, uint8_t first = 0x55,
                            uint8_t second = 0xAA) {
  std::vector<uint8_t> sector(512, 0);
  sector[510] = first;
  sector[511] = second;
  for (const Entry& entry : entries) {
    const uint32_t at = 0x1BE + 16 * entry.index;
    sector[at + 4] = entry.type;
    for (uint32_t i = 0; i < 4; ++i) {
      // Lowest byte first: a count of 2051, 0x0803, is stored as 03 08 00 00.
      sector[at + 8 + i] = static_cast<uint8_t>(entry.start >> (8 * i));
      sector[at + 12 + i] = static_cast<uint8_t>(entry.count >> (8 * i));
    }
  }
  return sector;
}

TEST(FirmwarePartitionReport, ValidityAndBlockCount) {
  struct Case {
    const char* what;
    TargetKind target;
    std::vector<uint8_t> sector;
    bool valid;
    uint32_t blocks;
  };
  // For JQ1 the count is the gap between block 256 and the first FAT partition: 1024 - 256 = 768.
  // A start of 63 must give 0 and not a wrapped unsigned difference. The JQ1 and Kestal cases are
  // valid without any 0x53 entry, but swapped signature bytes make every target's table invalid.
  // With two 0x53 entries the lower index decides, so 2051 is reported and not 77.
  const Case cases[] = {
      {"firmware entries 1 and 3: entry 1 counts", TargetBoth,
       Sector({{1, 0x53, 5000, 2051}, {3, 0x53, 9000, 77}}), true, 2051},
      {"signature bytes swapped", TargetBoth, Sector({{1, 0x53, 5000, 2051}}, 0xAA, 0x55), false,
       0},
      {"signature bytes swapped, JQ1", TargetJq1, Sector({{0, 0x0B, 1024, 5000}}, 0xAA, 0x55),
       false, 0},
      {"signature bytes swapped, Kestal", TargetKestal, Sector({}, 0xAA, 0x55), false, 0},
      {"no firmware entry", TargetJq2, Sector({{0, 0x0B, 256, 5000}}), false, 0},
      {"JQ1: FAT partition at block 256", TargetJq1, Sector({{0, 0x0B, 256, 5000}}), true, 0},
      {"JQ1: FAT partition at block 1024", TargetJq1, Sector({{0, 0x06, 1024, 5000}}), true, 768},
      {"JQ1: FAT partition below block 256", TargetJq1, Sector({{0, 0x01, 63, 5000}}), true, 0},
      {"JQ1: no FAT partition first", TargetJq1, Sector({{0, 0x83, 1024, 5000}}), true, 0},
      {"Kestal: table of zeros", TargetKestal, Sector({}), true, 0},
      {"Loram: firmware region entry", TargetLoram,
       Sector({{0, 0x00, 2, 0x2FFFE}, {1, 0x0B, 0x30000, 9000}}), true, 0x2FFFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardPrepHarness card(0x200000);
    card.card.SetBytes(0, c.sector);
    CKtCardPrep::Settings settings;
    settings.target = c.target;
    auto engine = card.MakeEngine(settings);
    EXPECT_EQ(engine->IsFirmwarePartitionValid(), c.valid);
    EXPECT_EQ(engine->GetFirmwarePartitionBlockCount(), c.blocks);
    // The engine is configured but not run. SetBytes does not show up in this counter, so zero
    // means that neither configuring nor querying wrote to the card.
    EXPECT_EQ(card.card.GetCounters().writeCalls, 0u);
  }
}

// A second PrepareFirstFat replaces the formatter; the earlier one is released (the
// sanitizer build's leak check sees it).
TEST(FirmwarePartitionReport, PreparingTheFirstFatTwiceKeepsOneFormatter) {
  CardPrepHarness card(6144);
  card.UseFirmware("firmware.sb", 1000);
  auto engine = card.MakeEngine({});
  // The steps are called directly, without Run, because the test needs the preparation to happen
  // twice before the one format.
  engine->PrepareFirstFat();
  engine->PrepareFirstFat();
  engine->FormatFirstFat();
  // The first FAT partition starts at block 256, and 0x55 at byte 510 is the first half of its
  // boot sector's signature, so the surviving formatter did write.
  EXPECT_EQ(card.Block(256)[510], 0x55);
}

}  // namespace
