// In-place updates: the firmware inside the card's firmware partition and the extra image
// inside its third partition, on cards laid out earlier or with hand-made tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardPrepHarness.h"
#include "EngineMessages.h"
#include "KtLittleEndian.h"

namespace {

using ::testing::ElementsAre;

// In blocks: 0x200000 blocks of 512 bytes are 1 GiB.
constexpr uint32_t kGiBCard = 0x200000;

struct TableEntry {
  uint32_t index;
  uint8_t type;
  uint32_t start;
  uint32_t count;
};

// Block 0 with the signature and the given entries.
void WriteTable(CardPrepHarness& card, const std::vector<TableEntry>& entries) {
  // An empty list leaves a block with nothing but the signature, which the refusal cases use as a
  // table of zeros.
  std::vector<uint8_t> sector(512, 0);
  sector[510] = 0x55;
  sector[511] = 0xAA;
  for (const TableEntry& entry : entries) {
    const uint32_t at = 0x1BE + 16 * entry.index;
    sector[at + 4] = entry.type;
    le::Put32(&sector[at + 8], entry.start);
    le::Put32(&sector[at + 12], entry.count);
  }
  card.card.SetBytes(0, sector);
}

// A 1 GiB card laid out for the target with a 300,000-byte firmware (region at 2,092,800 for
// the default targets, 2051 blocks).
void LayOut(CardPrepHarness& card, CKtCardPrep::Settings settings) {
  // The settings are a copy, so alwaysFormat stays off in the caller's own object and a later Run
  // with that object updates in place.
  card.UseFirmware("first.sb", 300000);
  settings.alwaysFormat = true;
  // The 300,000 bytes fill 586 blocks; with the 4 reserved blocks and these 1461 extra ones the
  // region comes to 2051. The Windows CE targets are laid out without extra blocks.
  settings.extraBlocks =
      settings.target == TargetKestal || settings.target == TargetLoram ? 0 : 1461;
  card.Run(settings);
}

TEST(InPlaceUpdate, RewritesOnlyTheFirmwareRegion) {
  CardPrepHarness card(kGiBCard);
  LayOut(card, {});
  // Taken between the two runs, so the comparisons below show what the update alone changed.
  const std::vector<uint8_t> mbr = card.Block(0);
  const std::vector<uint8_t> fatBootSector = card.Block(256);

  card.UseFirmware("second.sb", 100000);  // 196 blocks
  card.Run({});

  // No MBR or FAT phase may appear here; either would mean that the card was laid out again.
  EXPECT_THAT(card.listener.events, ElementsAre("start 2", "LDT", "firmware"));
  EXPECT_EQ(card.Block(0), mbr);
  EXPECT_EQ(card.Block(256), fatBootSector);
  // The config block is the first block of the region, and the firmware follows the 4 reserved
  // blocks at 2092804. Its length is 196 blocks because 100,000 / 512 is rounded up from 195.3.
  // Block 1 holds the same start at offset 8.
  const std::vector<uint8_t> config = card.Block(2092800);
  EXPECT_EQ(Le32(config, 28), 2092804u);
  EXPECT_EQ(Le32(config, 32), 196u);
  EXPECT_EQ(Le32(card.Block(1), 8), 2092804u);
  EXPECT_EQ(card.card.GetBytes(2092804ull * 512, 100000), card.FirmwareBytes());
}

TEST(InPlaceUpdate, WinCeTargetsWriteTheFirmwareAlone) {
  CardPrepHarness card(kGiBCard);
  CKtCardPrep::Settings loram;
  loram.target = TargetLoram;
  LayOut(card, loram);
  const std::vector<uint8_t> ldtBlock = card.Block(1);

  // The file name picks the place: on Loram an NK image goes to block 0x402, although the layout
  // before it was made with another name.
  card.UseFirmware("nk.nb0", 100000);
  card.Run(loram);
  EXPECT_THAT(card.listener.events, ElementsAre("start 2", "firmware"));
  // Run replaces the output each time, so the lines of the layout run are not in it.
  EXPECT_EQ(card.output, "Flashing NK.nb0 at sector 0x402\n");
  EXPECT_EQ(card.card.GetBytes(0x402ull * 512, 100000), card.FirmwareBytes());
  // Matches the missing LDT phase above: block 1 must stay as the layout left it.
  EXPECT_EQ(card.Block(1), ldtBlock);
}

// Every refusal of an in-place update comes before its first write.
TEST(InPlaceUpdate, RefusalsLeaveTheCardUntouched) {
  // A case that gives a table ignores its layout. Both byte counts also decide whether a file is
  // named at all.
  struct Case {
    const char* what;
    CKtCardPrep::Settings
        layout;  // the card's earlier layout, when no table is given and it is not the default
    std::vector<TableEntry> table;  // a hand-made table
    CKtCardPrep::Settings update;
    uint32_t firmwareBytes;  // 0: no firmware named
    uint32_t extraBytes;     // 0: no extra image named
    const char* refusal;
  };
  CKtCardPrep::Settings jq1;
  jq1.target = TargetJq1;
  CKtCardPrep::Settings kestal;
  kestal.target = TargetKestal;
  CKtCardPrep::Settings loramTwoFats;
  loramTwoFats.target = TargetLoram;
  loramTwoFats.firstPartitionMiB = 64;
  CKtCardPrep::Settings redundant;
  redundant.redundantBoot = true;
  // The same table that LayOut produces with default settings, written by hand so that a case
  // needs no layout run.
  const std::vector<TableEntry> laidOut = {
      {0, 0x0B, 256, 2092544}, {1, 0x53, 2092800, 2051}, {2, 0x10, 2095104, 2048}};
  // Sizes sit close to the limits. The firmware partition has 2051 - 4 = 2047 usable blocks, so
  // 2047 * 512 + 1 bytes need one block too many. The extra image of 1,000,000 bytes takes 1954
  // blocks and would fit the 2048 of the third entry, but its margin of 2048 more brings it to
  // 4002. Where only one of two images fits, the run must still refuse both.
  const Case cases[] = {
      {"firmware larger than the partition less its 4 reserved blocks",
       {},
       laidOut,
       {},
       2047 * 512 + 1,
       0,
       engine_text::kNoRomForFirmware},
      {"JQ1 card: the first partition at block 256 leaves no room",
       jq1,
       {},
       jq1,
       1000,
       0,
       engine_text::kNoFirmwareRoom},
      {"JQ1 table with room before the FAT partition but no firmware entry",
       {},
       {{0, 0x0B, 4096, 1000000}},
       jq1,
       1000,
       0,
       engine_text::kNoFirmwareRoom},
      {"JQ1 table whose first partition starts below block 256",
       {},
       {{0, 0x0B, 100, 1000000}, {1, 0x53, 2, 50}},
       jq1,
       1000,
       0,
       engine_text::kNoFirmwareRoom},
      {"Kestal table of zeros", {}, {}, kestal, 1000, 0, engine_text::kNoFirmwareRoom},
      {"firmware entry starting at block 0",
       {},
       {{1, 0x53, 0, 4000}},
       {},
       1000,
       0,
       engine_text::kInvalidPartitionTable},
      {"firmware entry running past the card",
       {},
       {{1, 0x53, kGiBCard - 100, 4000}},
       {},
       1000,
       0,
       engine_text::kInvalidPartitionTable},
      {"third entry running past the card",
       {},
       {{2, 0x10, kGiBCard - 2048, 4096}},
       {},
       0,
       5000,
       engine_text::kInvalidPartitionTable},
      {"third entry starting at block 0",
       {},
       {{2, 0x10, 0, 4096}},
       {},
       0,
       5000,
       engine_text::kInvalidPartitionTable},
      {"third entry empty",
       {},
       {{1, 0x53, 2092800, 2051}},
       {},
       0,
       5000,
       engine_text::kNoRomForExtra},
      {"extra image larger than the third entry",
       {},
       laidOut,
       {},
       0,
       1000000,
       engine_text::kNoRomForExtra},
      {"third entry holding a FAT partition",
       loramTwoFats,
       {},
       loramTwoFats,
       0,
       5000,
       engine_text::kNoRomForExtra},
      {"firmware fits but the extra image does not",
       {},
       laidOut,
       {},
       1000,
       1000000,
       engine_text::kNoRomForExtra},
      {"named firmware without a firmware partition, extra image fits",
       {},
       {{2, 0x10, 4096, 8192}},
       {},
       1000,
       5000,
       engine_text::kNoRomForFirmware},
      {"skip larger than the firmware",
       {},
       laidOut,
       {.skipBytes = 1001},
       1000,
       0,
       engine_text::kSkipTooBig},
      {"Windows CE image at block 0x500, inside the FAT partition of a default-target card",
       {},
       laidOut,
       kestal,
       5000,
       0,
       engine_text::kNoRomForFirmware},
      {"redundant copies of 513 bytes: 2 blocks each and the config block need 5 of the "
       "partition's 4 blocks (the bytes alone would fit)",
       {},
       {{1, 0x53, 4096, 4}},
       redundant,
       513,
       0,
       engine_text::kNoRomForFirmware},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardPrepHarness card(kGiBCard);
    // Only target and firstPartitionMiB are compared, so a layout that differs from the default in
    // some other setting would get the table of zeros and no layout run.
    if (c.table.empty() && c.layout.target == TargetBoth && c.layout.firstPartitionMiB == 0) {
      WriteTable(card, {});
    } else if (c.table.empty()) {
      LayOut(card, c.layout);
    } else {
      WriteTable(card, c.table);
    }
    // Windows CE images are placed by file name, so these targets need a name that the placement
    // rules know; otherwise the case would not reach the check it is meant for.
    const bool winCe = c.update.target == TargetKestal || c.update.target == TargetLoram;
    card.UseFirmware(c.firmwareBytes == 0 ? "" : winCe ? "nk.nb0" : "update.sb", c.firmwareBytes);
    card.UseExtra(c.extraBytes != 0 ? "extra.img" : "", c.extraBytes);
    EXPECT_EQ(card.RunExpectingFailure(c.update), c.refusal);
    // The counters restart with each Run, so the writes of an earlier LayOut do not count. In the
    // case where the firmware fits and the extra image does not, zero shows that both are checked
    // before the firmware is written.
    EXPECT_EQ(card.WritesOfLastRun(), 0u);
  }
}

// Firmware that fits its partition goes in after the partition's 4 reserved blocks.
TEST(InPlaceUpdate, FirmwareThatFitsThePartitionIsWritten) {
  // In both cases the firmware lands 4 blocks after the partition's start: 2092800 + 4 = 2092804
  // and 0x1000 + 4 = 0x1004. The first is the largest size accepted, one byte below the refused
  // one above.
  const struct {
    const char* what;
    uint32_t cardBlocks;
    std::vector<TableEntry> table;
    uint32_t firmwareBytes;
    uint64_t firmwareBlock;
  } cases[] = {
      {"firmware filling the partition exactly",
       kGiBCard,
       {{0, 0x0B, 256, 2092544}, {1, 0x53, 2092800, 2051}, {2, 0x10, 2095104, 2048}},
       2047 * 512,
       2092804},
      // 0x800004 blocks less the 4 reserved ones are 4 GiB: zero in 32 bits.
      {"room of a large partition counted in 64 bits",
       0x900000,
       {{1, 0x53, 0x1000, 0x800004}},
       5000,
       0x1004},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CardPrepHarness card(c.cardBlocks);
    WriteTable(card, c.table);
    card.UseFirmware("update.sb", c.firmwareBytes);
    card.Run({});
    EXPECT_EQ(card.card.GetBytes(c.firmwareBlock * 512, c.firmwareBytes), card.FirmwareBytes());
  }
}

TEST(InPlaceUpdate, RedundantLayoutGetsBothCopiesAndAFreshConfigBlock) {
  CardPrepHarness card(kGiBCard);
  CKtCardPrep::Settings redundant;
  redundant.redundantBoot = true;
  LayOut(card, redundant);  // region at 2,092,288, copies of 586 blocks
  const std::vector<uint8_t> mbr = card.Block(0);

  card.UseFirmware("second.sb", 100000);  // 196 blocks
  card.Run(redundant);

  // The redundant layout has no LDT phase, unlike the plain update.
  EXPECT_THAT(card.listener.events, ElementsAre("start 2", "firmware"));
  EXPECT_EQ(card.Block(0), mbr);
  // Here a single config block precedes the copies, so the first copy starts at 2092288 + 1.
  // Offsets 28 and 32 hold its start and length, 48 and 52 those of the second.
  const std::vector<uint8_t> config = card.Block(2092288);
  EXPECT_EQ(Le32(config, 4), 0x50u);
  EXPECT_EQ(Le32(config, 28), 2092289u);
  EXPECT_EQ(Le32(config, 32), 196u);
  // The second copy follows the new first one directly, at 2092485, and not at the place 586
  // blocks on where the larger earlier firmware had put it. An update that kept the old config
  // block would fail here.
  EXPECT_EQ(Le32(config, 48), 2092289u + 196);
  EXPECT_EQ(Le32(config, 52), 196u);
  EXPECT_EQ(card.card.GetBytes(2092289ull * 512, 100000), card.FirmwareBytes());
  EXPECT_EQ(card.card.GetBytes((2092289ull + 196) * 512, 100000), card.FirmwareBytes());
}

TEST(InPlaceUpdate, ExtraImageAloneGoesToTheThirdEntry) {
  CardPrepHarness card(kGiBCard);
  // The entry is exactly large enough: 8192 bytes are 16 blocks, and the margin adds 2048.
  WriteTable(card, {{2, 0x10, 2094848, 2048 + 16}});
  const std::vector<uint8_t> mbr = card.Block(0);
  card.UseExtra("rootfs.ext3", 8192);  // 2064 blocks with its margin
  card.Run({});
  // Without firmware not even a start is announced, only the extra phase.
  EXPECT_THAT(card.listener.events, ElementsAre("extra"));
  EXPECT_EQ(card.card.GetBytes(2094848ull * 512, 8192), card.ExtraBytes());
  EXPECT_EQ(card.Block(0), mbr);
}

TEST(InPlaceUpdate, FirmwareAndExtraImageTogether) {
  CardPrepHarness card(kGiBCard);
  // The third entry is again an exact fit: 5000 bytes take 10 blocks, and 10 + 2048 = 2058.
  WriteTable(card, {{0, 0x0B, 256, 2090000}, {1, 0x53, 2092800, 2051}, {2, 0x10, 2094848, 2058}});
  card.UseFirmware("update.sb", 5000);
  card.UseExtra("rootfs.ext3", 5000);
  card.Run({});
  EXPECT_THAT(card.listener.events, ElementsAre("start 2", "LDT", "firmware", "extra"));
  EXPECT_EQ(card.card.GetBytes(2092804ull * 512, 5000), card.FirmwareBytes());
  EXPECT_EQ(card.card.GetBytes(2094848ull * 512, 5000), card.ExtraBytes());
}

TEST(InPlaceUpdate, ConfigBlockIsReadBackAfterTheRun) {
  CardPrepHarness card(kGiBCard);
  WriteTable(card, {{1, 0x53, 2092800, 2051}});
  card.UseFirmware("update.sb", 5000);
  // This is the partition's first block, which holds the config and no firmware bytes, so checking
  // the firmware alone would not raise the error.
  card.card.CorruptBlockOnRead(2092800, 40);
  EXPECT_EQ(card.RunExpectingFailure({}), engine_text::kReadBackVerifyFailure);
}

}  // namespace
