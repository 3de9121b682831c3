// Full layouts on an in-memory card: the steps and phases of each kind, and the bytes on the
// card.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CardPrepHarness.h"
#include "EngineMessages.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Events = std::vector<std::string>;

// In blocks of 512 bytes. Without an extra image the last 2048 blocks form the extra region, so it
// starts at 2,095,104, the figure from which the firmware regions below are computed downwards.
constexpr uint32_t kGiBCard = 0x200000;
constexpr uint32_t kWorkedFirmwareBytes = 300000;  // 586 blocks, the last holding 480 bytes
constexpr uint32_t kWorkedExtraBlocks = 1461;

// The worked example: a 1 GiB card, a 300,000-byte firmware with its 1461 extra blocks.
CKtCardPrep::Settings WorkedExample() {
  CKtCardPrep::Settings settings;
  // Other settings keep their defaults, and formatting the FAT partition is among them: a test
  // that wants none has to switch it off.
  settings.extraBlocks = kWorkedExtraBlocks;
  return settings;
}

// Does not check its bounds: from + count must not exceed the size. Most callers cut up a sector
// of 512 bytes.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
          bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

// Also true for an empty vector, so the caller has to pass the range it means to test.
bool AllBytesAre(const std::vector<uint8_t>& bytes, uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [value](uint8_t b) { return b == value; });
}

// The signature 0x55 0xAA also ends an MBR, so the eight-character name at bytes 3 to 10 is what
// tells a FAT boot sector from one. The size is tested first because the other conditions index up
// to byte 511.
bool IsFatBootSector(const std::vector<uint8_t>& block) {
  return block.size() >= 512 && block[510] == 0x55 && block[511] == 0xAA &&
         std::string(block.begin() + 3, block.begin() + 11) == "MSWIN4.1";
}

// GoogleTest builds a new fixture for each test, so no test sees another's card. Tests that loop
// over cases create their own harness per case for the same reason.
class FullLayout : public ::testing::Test {
 protected:
  CardPrepHarness card{kGiBCard};
};

// Below the extra region the firmware needs 4 + 586 + 1461 = 2051 blocks; 2,095,104 - 2051 =
// 2,093,053, aligned down to a multiple of 256, is 2,092,800. From there follow the config block,
// three reserved blocks and the firmware in 2,092,804 to 2,093,389. The region ends at 2,094,851,
// which leaves the 253 free blocks that alignment costs.
TEST_F(FullLayout, WorkedExampleOfTheDefaultTarget) {
  card.UseFirmware("firmware.sb", kWorkedFirmwareBytes);
  card.Scribble(2092801, 3);    // the reserved blocks are cleared
  card.Scribble(2093389, 1);    // the firmware's last block is padded with zeros
  card.Scribble(2094851, 253);  // the free blocks before the extra region stay as they are
  card.Run(WorkedExample());

  // The MBR comes after the regions and the file system that its entries point to.
  EXPECT_THAT(card.listener.events, ElementsAre("start 1", "LDT", "firmware", "first FAT", "MBR"));

  const std::vector<uint8_t> ldt = card.Block(1);
  // Bytes 8 to 11 hold 0x001FEF04 with the low byte first, which is 2,092,804: the block points at
  // the firmware itself, not at the config block at the start of the region.
  EXPECT_THAT(Slice(ldt, 0, 16),
              ElementsAre('K', 'O', 'R', 'B', 1, 0, 0, 0, 0x04, 0xEF, 0x1F, 0, 0, 0, 0, 0));
  EXPECT_TRUE(AllBytesAre(Slice(ldt, 16, 496), 0));

  const std::vector<uint8_t> config = card.Block(2092800);
  EXPECT_EQ(Le32(config, 0), 0x00112233u);
  // With a single copy both pairs of start and count, at 28 and 32 and at 48 and 52, name the same
  // copy. With redundant boot the second pair names the second copy.
  EXPECT_EQ(Le32(config, 28), 2092804u);
  EXPECT_EQ(Le32(config, 32), 586u);
  EXPECT_EQ(Le32(config, 48), 2092804u);
  EXPECT_EQ(Le32(config, 52), 586u);
  EXPECT_TRUE(AllBytesAre(Slice(config, 56, 456), 0));
  EXPECT_TRUE(AllBytesAre(card.card.GetBlocks(2092801, 3), 0));

  EXPECT_EQ(card.card.GetBytes(2092804ull * 512, kWorkedFirmwareBytes), card.FirmwareBytes());
  // The last firmware block holds 480 bytes, so 32 bytes of padding follow.
  EXPECT_TRUE(AllBytesAre(card.card.GetBytes(2092804ull * 512 + kWorkedFirmwareBytes, 32), 0));
  EXPECT_TRUE(AllBytesAre(card.card.GetBlocks(2094851, 253), 0xA5));

  const std::vector<uint8_t> mbr = card.Block(0);
  EXPECT_EQ(mbr[510], 0x55);
  EXPECT_EQ(mbr[511], 0xAA);
  // The partition table starts at byte 0x1BE; the area for boot code before it stays zero.
  EXPECT_TRUE(AllBytesAre(Slice(mbr, 0, 0x1BE), 0));
  const EntryFields fat = EntryOf(mbr, 0);
  EXPECT_EQ(fat.status, 0x80);
  EXPECT_EQ(fat.type, 0x0B);
  EXPECT_EQ(fat.start, 256u);
  // The partition fills the space up to the firmware region: 2,092,800 - 256.
  EXPECT_EQ(fat.count, 2092544u);
  const EntryFields firmware = EntryOf(mbr, 1);
  EXPECT_EQ(firmware.status, 0x00);
  EXPECT_EQ(firmware.type, 0x53);
  EXPECT_EQ(firmware.start, 2092800u);
  // The exact need of 2051 blocks; the entry does not stretch over the free blocks behind it.
  EXPECT_EQ(firmware.count, 2051u);
  const EntryFields extra = EntryOf(mbr, 2);
  EXPECT_EQ(extra.type, 0x10);
  EXPECT_EQ(extra.start, 2095104u);
  EXPECT_EQ(extra.count, 2048u);
  // Entries are 16 bytes long, so 0x1EE is the fourth, unused with one FAT partition.
  EXPECT_TRUE(AllBytesAre(Slice(mbr, 0x1EE, 16), 0));

  EXPECT_TRUE(IsFatBootSector(card.Block(256)));
}

// The first three targets share the region at the end of the card and differ in records: JQ1 has
// no firmware entry, and JQ2 reports the LDT step but leaves block 1 alone. Kestal and Loram keep
// the firmware at the front: their region starts at block 2 with the data four blocks later, and
// its 0x2FFFE blocks end exactly at 0x30000, where the FAT partition begins.
TEST_F(FullLayout, EachTargetHasItsOwnRegionsAndSteps) {
  struct Case {
    TargetKind target;
    Events events;
    bool ldtWritten;
    uint8_t firmwareEntry;  // index of the firmware region's entry; 4: none
    uint8_t fatEntry;
    uint32_t firmwareStart;
    uint32_t fatStart;
  };
  const Case cases[] = {
      {TargetBoth,
       {"start 1", "LDT", "firmware", "first FAT", "MBR"},
       true,
       1,
       0,
       2092800 + 4,
       256},
      {TargetJq1, {"start 1", "LDT", "firmware", "first FAT", "MBR"}, true, 4, 0, 2092800 + 4, 256},
      {TargetJq2,
       {"start 1", "LDT", "firmware", "first FAT", "MBR"},
       false,
       1,
       0,
       2092800 + 4,
       256},
      {TargetKestal, {"start 1", "firmware", "first FAT", "MBR"}, false, 0, 1, 6, 0x30000},
      {TargetLoram, {"start 1", "firmware", "first FAT", "MBR"}, false, 0, 1, 6, 0x30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    CardPrepHarness fresh(kGiBCard);
    fresh.UseFirmware("firmware.sb", kWorkedFirmwareBytes);
    // Marks block 1 beforehand, so that a written LDT block can be told from an untouched one.
    fresh.Scribble(1, 1);
    CKtCardPrep::Settings settings = WorkedExample();
    settings.target = c.target;
    settings.extraBlocks =
        c.target == TargetKestal || c.target == TargetLoram ? 0 : kWorkedExtraBlocks;
    fresh.Run(settings);

    EXPECT_EQ(fresh.listener.events, c.events);
    EXPECT_EQ(AllBytesAre(fresh.Block(1), 0xA5), !c.ldtWritten);
    EXPECT_EQ(
        fresh.card.GetBytes(static_cast<uint64_t>(c.firmwareStart) * 512, kWorkedFirmwareBytes),
        fresh.FirmwareBytes());
    const std::vector<uint8_t> mbr = fresh.Block(0);
    const EntryFields fat = EntryOf(mbr, c.fatEntry);
    EXPECT_EQ(fat.start, c.fatStart);
    EXPECT_TRUE(IsFatBootSector(fresh.Block(c.fatStart)));
    if (c.firmwareEntry < 4) {
      const EntryFields firmware = EntryOf(mbr, c.firmwareEntry);
      const bool winCe = c.target == TargetKestal || c.target == TargetLoram;
      EXPECT_EQ(firmware.type, winCe ? 0x00 : 0x53);
      EXPECT_EQ(firmware.start, winCe ? 2u : 2092800u);
      EXPECT_EQ(firmware.count, winCe ? 0x2FFFEu : 2051u);
    } else {
      EXPECT_TRUE(AllBytesAre(Slice(mbr, 0x1CE, 16), 0)) << "JQ1 leaves entry 1 empty";
    }
    // Entry 2 describes the extra region on every target here. That holds with one FAT partition;
    // on Loram a second one takes this entry.
    EXPECT_EQ(EntryOf(mbr, 2).type, 0x10);
  }
}

// The file name is matched without regard to case and decides the block; the same nk.nb0 goes to
// 0x500 on Kestal and to 0x402 on Loram. Another name prints nothing and lands at block 6, the
// normal data start of these targets.
TEST_F(FullLayout, WinCeImagesGoWhereTheirNamesSay) {
  struct Case {
    TargetKind target;
    const char* name;
    uint32_t block;
    const char* line;
  };
  const Case cases[] = {
      {TargetKestal, "XLDR.NB0", 2, "Flashing xldr.nb0 at sector 0x2\n"},
      {TargetKestal, "eboot.nb0", 0x100, "Flashing eboot.nb0 at sector 0x100\n"},
      {TargetKestal, "nk.nb0", 0x500, "Flashing NK.nb0 at sector 0x500\n"},
      {TargetKestal, "other.bin", 6, ""},
      {TargetLoram, "nk.nb0", 0x402, "Flashing NK.nb0 at sector 0x402\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardPrepHarness fresh(kGiBCard);
    fresh.UseFirmware(c.name, 5000);
    CKtCardPrep::Settings settings;
    settings.target = c.target;
    fresh.Run(settings);
    EXPECT_EQ(fresh.output, c.line);
    EXPECT_EQ(fresh.card.GetBytes(static_cast<uint64_t>(c.block) * 512, 5000),
              fresh.FirmwareBytes());
  }
}

// Without BCB the region needs 2 x 586 + 1 + 1461 = 2634 blocks, with BCB one less, and both align
// down to the same start. The difference is the config block: it either heads the region and
// pushes the first copy up by one, or sits in the card's last block. The second copy follows the
// first after 586 blocks.
TEST_F(FullLayout, RedundantCopiesAndTheirConfigBlock) {
  struct Case {
    bool bcb;
    Events events;
    uint32_t configBlock;
    uint32_t firstCopy;
  };
  // 2 x 586 blocks (+ 1 unless BCB) + 1461 below 2,095,104, aligned down to 2,092,288.
  const Case cases[] = {
      {false, {"start 1", "firmware", "first FAT", "MBR"}, 2092288, 2092289},
      {true, {"start 1", "firmware", "first FAT"}, kGiBCard - 1, 2092288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bcb);
    CardPrepHarness fresh(kGiBCard);
    fresh.UseFirmware("firmware.sb", kWorkedFirmwareBytes);
    fresh.Scribble(1, 1);
    CKtCardPrep::Settings settings = WorkedExample();
    settings.redundantBoot = true;
    settings.bcbBoot = c.bcb;
    fresh.Run(settings);

    EXPECT_EQ(fresh.listener.events, c.events);
    const std::vector<uint8_t> config = fresh.Block(c.configBlock);
    EXPECT_EQ(Le32(config, 4), 0x50u);
    EXPECT_EQ(Le32(config, 8), 0x60u);
    EXPECT_EQ(Le32(config, 28), c.firstCopy);
    EXPECT_EQ(Le32(config, 32), 586u);
    EXPECT_EQ(Le32(config, 48), c.firstCopy + 586);
    EXPECT_EQ(Le32(config, 52), 586u);
    for (uint32_t copy : {c.firstCopy, c.firstCopy + 586}) {
      EXPECT_EQ(fresh.card.GetBytes(static_cast<uint64_t>(copy) * 512, kWorkedFirmwareBytes),
                fresh.FirmwareBytes());
    }
    // Without an MBR the first FAT partition's boot sector is block 0.
    EXPECT_EQ(IsFatBootSector(fresh.Block(0)), c.bcb);
    // Checked only with an MBR: under BCB the FAT volume starts at block 0, so block 1 belongs to
    // it.
    if (!c.bcb) {
      EXPECT_TRUE(AllBytesAre(fresh.Block(1), 0xA5)) << "no LDT block";
    }
  }
}

// 100 MiB are 204,800 blocks, so the second partition starts at 205,056. Its entry is the fourth,
// because entries 1 and 2 already belong to the firmware and extra regions; entry order and order
// on the card therefore differ.
TEST_F(FullLayout, TwoFatPartitionsOnTheDefaultTarget) {
  card.UseFirmware("firmware.sb", kWorkedFirmwareBytes);
  CKtCardPrep::Settings settings = WorkedExample();
  settings.firstPartitionMiB = 100;
  card.Run(settings);

  EXPECT_THAT(card.listener.events,
              ElementsAre("start 1", "LDT", "firmware", "first FAT", "second FAT", "MBR"));
  const std::vector<uint8_t> mbr = card.Block(0);
  const EntryFields first = EntryOf(mbr, 0);
  const EntryFields second = EntryOf(mbr, 3);
  EXPECT_EQ(first.start, 256u);
  EXPECT_EQ(first.count, 204800u);
  EXPECT_EQ(second.type, 0x0B);
  EXPECT_EQ(second.start, 256u + 204800);
  EXPECT_EQ(second.start + second.count, 2092800u)
      << "the second ends where the firmware region starts";
  EXPECT_EQ(EntryOf(mbr, 1).type, 0x53);
  EXPECT_EQ(EntryOf(mbr, 2).type, 0x10) << "entry 2 keeps the extra region";
  EXPECT_TRUE(IsFatBootSector(card.Block(256)));
  EXPECT_TRUE(IsFatBootSector(card.Block(second.start)));
}

// The firmware region has entry 0 and the FAT partitions entries 1 and 2, which leaves the extra
// region without an entry. Its space is still kept free: the second partition stops 2048 blocks
// before the end of the card.
TEST_F(FullLayout, TwoFatPartitionsOnLoram) {
  card.UseFirmware("firmware.sb", kWorkedFirmwareBytes);
  CKtCardPrep::Settings settings;
  settings.target = TargetLoram;
  settings.firstPartitionMiB = 64;
  card.Run(settings);

  EXPECT_THAT(card.listener.events,
              ElementsAre("start 1", "firmware", "first FAT", "second FAT", "MBR"));
  const std::vector<uint8_t> mbr = card.Block(0);
  EXPECT_EQ(EntryOf(mbr, 0).type, 0x00);
  const EntryFields first = EntryOf(mbr, 1);
  EXPECT_EQ(first.start, 0x30000u);
  EXPECT_EQ(first.count, 131072u);
  const EntryFields second = EntryOf(mbr, 2);
  EXPECT_EQ(second.start, 0x30000u + 131072);
  EXPECT_EQ(second.start + second.count, 0x200000u - 2048) << "ends at the extra region";
  EXPECT_TRUE(AllBytesAre(Slice(mbr, 0x1EE, 16), 0));
  EXPECT_TRUE(IsFatBootSector(card.Block(second.start)));
}

TEST_F(FullLayout, WithoutFormattingTheMbrStillDeclaresTheFatPartition) {
  card.UseFirmware("firmware.sb", kWorkedFirmwareBytes);
  // If the run formatted the partition after all, its boot sector would replace this pattern.
  card.Scribble(256, 1);
  CKtCardPrep::Settings settings = WorkedExample();
  settings.formatFat = false;
  card.Run(settings);

  EXPECT_THAT(card.listener.events, ElementsAre("start 1", "LDT", "firmware", "MBR"));
  EXPECT_EQ(EntryOf(card.Block(0), 0).start, 256u);
  EXPECT_TRUE(AllBytesAre(card.Block(256), 0xA5));
}

// 5000 bytes take 10 blocks, and the margin of 2048 makes 2058. The start is aligned down to a
// multiple of 256, while the entry keeps the exact count, so 246 blocks behind the region stay
// unused. The image is written after the MBR, as the last step.
TEST_F(FullLayout, ExtraImageGoesToTheAlignedStartOfItsRegion) {
  card.UseFirmware("firmware.sb", kWorkedFirmwareBytes);
  card.UseExtra("rootfs.ext3", 5000);  // 2058 blocks with its margin
  CKtCardPrep::Settings settings = WorkedExample();
  settings.alwaysFormat = true;
  card.Run(settings);

  EXPECT_THAT(card.listener.events,
              ElementsAre("start 1", "LDT", "firmware", "first FAT", "MBR", "extra"));
  const uint32_t extraStart = 0x200000 - 2304;  // 2,097,152 - 2058, aligned down
  const EntryFields extra = EntryOf(card.Block(0), 2);
  EXPECT_EQ(extra.start, extraStart);
  EXPECT_EQ(extra.count, 2058u);
  EXPECT_EQ(card.card.GetBytes(static_cast<uint64_t>(extraStart) * 512, 5000), card.ExtraBytes());
}

// The type byte of entry 1 says firmware, which alone must not pass for a prepared card: without
// the signature the run starts a full layout instead of an update.
TEST_F(FullLayout, ACardWithoutSignatureIsLaidOutAnew) {
  card.UseFirmware("firmware.sb", kWorkedFirmwareBytes);
  std::vector<uint8_t> sector(512, 0);
  sector[0x1CE + 4] = 0x53;  // a firmware entry, but no 0x55 0xAA
  card.card.SetBytes(0, sector);
  card.Run(WorkedExample());
  EXPECT_EQ(card.listener.events.front(), "start 1");
}

// Layouts that cannot be made are refused before anything is written.
TEST_F(FullLayout, RefusedLayoutsLeaveTheCardUntouched) {
  struct Case {
    const char* what;
    uint32_t blockCount;
    TargetKind target;
    int64_t firstPartitionMiB;
    const char* refusal;
  };
  // The first card keeps 512 blocks beside the extra region, fewer than the 590 that the firmware
  // and its records need. The second ends where Kestal's firmware region does. 1023 MiB from block
  // 256 would end at 2,095,360, beyond the start of the firmware region. Kestal's 6 MiB end at
  // 0x30000 + 0x3000 = 0x33000, past the second partition at 0x32AAA.
  const Case cases[] = {
      {"card smaller than firmware and extra region", 2048 + 512, TargetBoth, 0,
       engine_text::kCardTooSmall},
      {"Kestal card without room behind the firmware region", 0x30000, TargetKestal, 0,
       engine_text::kCardTooSmall},
      {"first partition leaving no room for the second", kGiBCard, TargetBoth, 1023,
       engine_text::kNoRoomForSecondFat},
      {"Kestal first partition reaching 0x32AAA", kGiBCard, TargetKestal, 6,
       engine_text::kFirstFatOverlapsSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardPrepHarness fresh(c.blockCount);
    fresh.UseFirmware("firmware.sb", kWorkedFirmwareBytes);
    CKtCardPrep::Settings settings;
    settings.target = c.target;
    settings.firstPartitionMiB = c.firstPartitionMiB;
    EXPECT_EQ(fresh.RunExpectingFailure(settings), c.refusal);
    EXPECT_EQ(fresh.WritesOfLastRun(), 0u);
    // Even the start of the run is not reported, so the refusal precedes the first step.
    EXPECT_TRUE(fresh.listener.events.empty());
  }
}

// The FAT partitions' entries are computed before the first write: a partition too small for
// a file system of its card's FAT type stops the run while the card is untouched.
TEST_F(FullLayout, AFatPartitionWithoutUsableLayoutStopsTheRunBeforeWriting) {
  struct Case {
    const char* what;
    uint32_t blockCount;
    TargetKind target;
    int64_t firstPartitionMiB;
  };
  // 1 MiB is 2048 blocks, too few for the 4085 clusters that FAT16 requires. Kestal's 5 MiB end at
  // 0x32800 and so clear the overlap check, but 10,240 blocks cannot hold the 65,525 clusters of
  // FAT32.
  const Case cases[] = {
      {"1 MiB FAT16 partition on an 8 MiB card", 16384, TargetBoth, 1},
      // Kestal's second partition sits at 0x32AAA, so its card is FAT32, and a first
      // partition that ends below 0x32AAA is too small for FAT32.
      {"Kestal first partition of 5 MiB", kGiBCard, TargetKestal, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardPrepHarness fresh(c.blockCount);
    fresh.UseFirmware("firmware.sb", 1000);
    CKtCardPrep::Settings settings;
    settings.target = c.target;
    settings.firstPartitionMiB = c.firstPartitionMiB;
    // Asks only for some message; the text is left open here, unlike in the table of refused
    // layouts.
    EXPECT_NE(fresh.RunExpectingFailure(settings), "");
    EXPECT_EQ(fresh.WritesOfLastRun(), 0u);
  }
}

// The data reaches the card intact and only reading it returns something else, so the run can fail
// only by comparing what it wrote. One case per record shows that each of the three is read;
// 2,092,800 is the start of the firmware region in the worked example, so these cases depend on
// its sizes.
TEST_F(FullLayout, BootRecordsAreReadBackAfterTheRun) {
  struct Case {
    const char* what;
    uint32_t corruptBlock;
  };
  const Case cases[] = {
      {"MBR", 0},
      {"LDT block", 1},
      {"config block", 2092800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardPrepHarness fresh(kGiBCard);
    fresh.UseFirmware("firmware.sb", kWorkedFirmwareBytes);
    fresh.card.CorruptBlockOnRead(c.corruptBlock, 100);
    EXPECT_EQ(fresh.RunExpectingFailure(WorkedExample()), engine_text::kReadBackVerifyFailure);
  }
}

}  // namespace
