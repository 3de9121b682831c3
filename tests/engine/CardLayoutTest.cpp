/*
 * Checks how a card is divided into regions, working down from its end: the extra region, the
 * firmware region below it, and the FAT partitions in what is left. Region starts are aligned down
 * to 256 blocks, so a small change in size can move a region by a whole step or not at all. Kestal
 * and Loram cards keep the firmware at fixed blocks instead. The tests change one 1 GiB context
 * and compare the regions, or the text with which the full check refuses the layout.
 */
#include "CardLayout.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "EngineMessages.h"

namespace {

constexpr uint32_t kGiBCard = 0x200000;  // 1 GiB of 512-byte blocks

// A 1 GiB card, a 300,000-byte firmware (586 blocks) with its 1461 extra blocks, no extra
// image (the 1 MiB margin alone): the card every layout test starts from.
LayoutContext OneGiBCard() {
  LayoutContext context;
  context.blockSize = 512;
  context.blockCount = kGiBCard;
  context.firmwareBlocks = 586;
  context.settings.extraBlocks = 1461;
  context.extraRegionBlocks = 2048;
  return context;
}

// Turns the outcome of the check into text: the message of the exception, or an empty string when
// the layout is accepted. An exception that is not a std::runtime_error passes through and fails
// the test.
std::string Refusal(const LayoutContext& context) {
  try {
    layout::CheckFullLayout(context);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

// 2,093,053 is 0x1FEFFD and becomes 0x1FEF00. A value that is already a multiple of 256 stays, and
// one below 256 becomes 0.
TEST(CardLayout, AlignDownClearsTheLowEightBits) {
  EXPECT_EQ(layout::AlignDown(2093053), 2092800u);
  EXPECT_EQ(layout::AlignDown(2095104), 2095104u);
  EXPECT_EQ(layout::AlignDown(255), 0u);
  EXPECT_EQ(layout::AlignDown(0xFFFFFFFF), 0xFFFFFF00u);
}

TEST(CardLayout, WorkedExampleOfADefaultCard) {
  const LayoutContext context = OneGiBCard();
  EXPECT_EQ(layout::ExtraRegion(context), (Region{2095104, 2048}));
  // 586 + 1461 + 4 blocks of overhead make 2051. 2,095,104 - 2051 = 2,093,053, which aligns down
  // to 2,092,800, so a gap of 253 blocks stays below the extra region.
  EXPECT_EQ(layout::FirmwareRegion(context), (Region{2092800, 2051}));
  EXPECT_EQ(layout::FirstFatRegion(context), (Region{256, 2092544}));
  EXPECT_NO_THROW(layout::CheckFullLayout(context));
}

TEST(CardLayout, FirmwareWithoutExtraBlocksEndsExactlyAtTheExtraRegion) {
  LayoutContext context = OneGiBCard();
  context.settings.extraBlocks = 0;
  // With the 4 overhead blocks this makes 2048, a multiple of 256, so aligning moves nothing and
  // leaves no gap.
  context.firmwareBlocks = 2044;
  const Region firmware = layout::FirmwareRegion(context);
  EXPECT_EQ(firmware.start, 2095104u - 2048);
  EXPECT_EQ(firmware.End(), layout::ExtraRegion(context).start);
}

// Two copies take 2 x 586 + 1 + 1461 = 2634 blocks, and 2,095,104 - 2634 = 2,092,470 aligns down
// to 2,092,288. With BCB the first FAT region starts at block 0, but its count is the firmware
// start less 257.
TEST(CardLayout, RedundantLayoutsHoldTwoCopies) {
  struct Case {
    bool bcb;
    Region firmware;
    Region firstFat;
  };
  // 2 x 586 (+ 1 config block unless BCB) + 1461 below 2,095,104, aligned down.
  const Case cases[] = {
      {false, {2092288, 2634}, {256, 2092032}},
      {true, {2092288, 2633}, {0, 2092031}},
  };
  for (const Case& c : cases) {
    LayoutContext context = OneGiBCard();
    context.settings.redundantBoot = true;
    context.settings.bcbBoot = c.bcb;
    EXPECT_EQ(layout::FirmwareRegion(context), c.firmware) << "bcb " << c.bcb;
    EXPECT_EQ(layout::FirstFatRegion(context), c.firstFat) << "bcb " << c.bcb;
  }
}

TEST(CardLayout, ExtraImageMovesTheRegionsDown) {
  LayoutContext context = OneGiBCard();
  context.extraRegionBlocks = 2058;  // a 5000-byte image and its margin
  // 2,097,152 - 2058 = 2,095,094 is no multiple of 256, so ten more blocks cost a full step of
  // 256. The count stays 2058, and the firmware region moves down by 256 as well.
  EXPECT_EQ(layout::ExtraRegion(context), (Region{2095104 - 256, 2058}));
  EXPECT_EQ(layout::FirmwareRegion(context).start, 2092544u);
}

TEST(CardLayout, DefaultTargetsPutTheSecondFatBehindTheFirst) {
  LayoutContext context = OneGiBCard();
  // 100 MiB is 204,800 blocks of 512 bytes, so the second partition starts at 256 + 204,800 =
  // 205,056.
  context.settings.firstPartitionMiB = 100;
  const Region first = layout::FirstFatRegion(context);
  const Region second = layout::SecondFatRegion(context);
  EXPECT_EQ(first, (Region{256, 204800}));
  EXPECT_EQ(second.start, first.End());
  EXPECT_EQ(second.End(), layout::FirmwareRegion(context).start);
  EXPECT_NO_THROW(layout::CheckFullLayout(context));
}

TEST(CardLayout, FirstPartitionSizeFollowsTheBlockSize) {
  LayoutContext context = OneGiBCard();
  context.blockSize = 4096;
  // An eighth of the blocks at eight times the size keeps the card at 1 GiB. 100 MiB is then
  // 104,857,600 / 4096 = 25,600 blocks.
  context.blockCount = kGiBCard / 8;
  context.settings.firstPartitionMiB = 100;
  EXPECT_EQ(layout::FirstFatRegion(context).count, 25600u);
}

TEST(CardLayout, WinCeTargetsUseFixedRegions) {
  for (TargetKind target : {TargetKestal, TargetLoram}) {
    LayoutContext context = OneGiBCard();
    context.settings.target = target;
    context.settings.extraBlocks = 0;
    context.extraRegionBlocks = 2058;  // region start 2,093,056: not the card's end minus 2058
    // Blocks 2 to 0x2FFFF, whatever the firmware's size; the FAT partition follows at 0x30000.
    EXPECT_EQ(layout::FirmwareRegion(context), (Region{2, 0x2FFFE}));
    const Region fat = layout::FirstFatRegion(context);
    EXPECT_EQ(fat.start, 0x30000u);
    EXPECT_EQ(fat.End(), layout::ExtraRegion(context).start)
        << "the FAT partition ends at the extra region";
  }
}

TEST(CardLayout, LoramSecondFatFollowsTheFirstAndEndsAtTheExtraRegion) {
  LayoutContext context = OneGiBCard();
  context.settings.target = TargetLoram;
  // 64 MiB is 131,072 (0x20000) blocks, so the second partition starts at 0x50000.
  context.settings.firstPartitionMiB = 64;
  context.extraRegionBlocks = 2058;
  EXPECT_EQ(layout::FirstFatRegion(context), (Region{0x30000, 131072}));
  const Region second = layout::SecondFatRegion(context);
  EXPECT_EQ(second.start, 0x30000u + 131072);
  EXPECT_EQ(second.End(), layout::ExtraRegion(context).start);
}

// On Kestal the second start does not follow the first partition's end: here blocks 0x32800 to
// 0x32AA9 belong to neither.
TEST(CardLayout, KestalSecondFatStartsAtItsFixedBlock) {
  LayoutContext context = OneGiBCard();
  context.settings.target = TargetKestal;
  context.settings.firstPartitionMiB = 5;  // 10,240 blocks: ends at 0x32800, below 0x32AAA
  const Region second = layout::SecondFatRegion(context);
  EXPECT_EQ(second.start, 0x32AAAu);
  EXPECT_EQ(second.End(), layout::ExtraRegion(context).start);
  EXPECT_NO_THROW(layout::CheckFullLayout(context));
}

// Each case changes a fresh 1 GiB context and names the refusal it must meet, so the order of the
// checks matters where a layout breaks more than one rule. The huge first partition is 2^51
// blocks, which would wrap to 0 in 32 bits and seem to fit.
TEST(CardLayout, RefusesLayoutsThatDoNotFit) {
  struct Case {
    const char* what;
    void (*change)(LayoutContext&);
    const char* refusal;
  };
  const Case cases[] = {
      {"extra image larger than the card",
       [](LayoutContext& c) { c.extraRegionBlocks = kGiBCard + 1; }, engine_text::kCardTooSmall},
      {"firmware larger than the card", [](LayoutContext& c) { c.firmwareBlocks = kGiBCard; },
       engine_text::kCardTooSmall},
      {"no block left for the FAT partition",
       [](LayoutContext& c) { c.firmwareBlocks = 2095104 - 1461 - 4 - 256; },
       engine_text::kCardTooSmall},
      {"one block for the FAT partition before aligning",
       [](LayoutContext& c) { c.firmwareBlocks = 2095104 - 1461 - 4 - 257; },
       engine_text::kCardTooSmall},
      {"extra image and firmware together",
       [](LayoutContext& c) {
         // The extra region starts at 0x100000, and the firmware with 1461 + 4 blocks needs
         // 0x1004B9. Either would fit alone.
         c.extraRegionBlocks = 0x100000;
         c.firmwareBlocks = 0xFFF00;
       },
       engine_text::kCardTooSmall},
      {"redundant copies",
       [](LayoutContext& c) {
         // One copy of 0x100000 blocks would fit; two fill the whole card before anything else is
         // placed.
         c.settings.redundantBoot = true;
         c.firmwareBlocks = 0x100000;
       },
       engine_text::kCardTooSmall},
      {"BCB leaves 257 blocks",
       [](LayoutContext& c) {
         // The extra region starts at 512 and two one-block copies put the firmware at 510,
         // aligned down to 256. That is less than the 257 blocks a BCB layout takes off the FAT
         // partition.
         c.settings.redundantBoot = c.settings.bcbBoot = true;
         c.blockCount = 2048 + 512;
         c.firmwareBlocks = 1;
         c.settings.extraBlocks = 0;
       },
       engine_text::kCardTooSmall},
      {"tiny card", [](LayoutContext& c) { c.blockCount = 100; }, engine_text::kCardTooSmall},
      {"empty card", [](LayoutContext& c) { c.blockCount = 0; }, engine_text::kCardTooSmall},
      {"Kestal card of 0x30000 blocks",
       [](LayoutContext& c) {
         // The extra region would start at 0x2F800, inside the fixed firmware region.
         c.settings.target = TargetKestal;
         c.blockCount = 0x30000;
       },
       engine_text::kCardTooSmall},
      {"Loram card whose extra region starts at 0x30000",
       [](LayoutContext& c) {
         c.settings.target = TargetLoram;
         c.blockCount = 0x30000 + 2048;
       },
       engine_text::kCardTooSmall},
      {"default first partition filling the space",
       [](LayoutContext& c) { c.settings.firstPartitionMiB = 2092544 / 2048 + 1; },
       engine_text::kNoRoomForSecondFat},
      {"default first partition ending exactly at the firmware",
       [](LayoutContext& c) {
         // The extra region starts at 2560 and the firmware at 2555, aligned down to 2304. The
         // first partition ends at 256 + 2048 = 2304 too, so the second would be empty.
         c.settings.firstPartitionMiB = 1;
         c.blockCount = 256 + 2048 + 256 + 2048;
         c.firmwareBlocks = 1;
         c.settings.extraBlocks = 0;
       },
       engine_text::kNoRoomForSecondFat},
      {"Loram first partition reaching the extra region",
       [](LayoutContext& c) {
         c.settings.target = TargetLoram;
         c.settings.firstPartitionMiB = 1000;
       },
       engine_text::kNoRoomForSecondFat},
      {"huge first partition",
       [](LayoutContext& c) { c.settings.firstPartitionMiB = int64_t{1} << 40; },
       engine_text::kNoRoomForSecondFat},
      {"Kestal first partition reaching 0x32AAA",
       [](LayoutContext& c) {
         // 6 MiB is 0x3000 blocks, so the partition would end at 0x33000, behind the fixed start
         // of the second.
         c.settings.target = TargetKestal;
         c.settings.firstPartitionMiB = 6;
       },
       engine_text::kFirstFatOverlapsSecond},
      {"Kestal card with no room behind 0x32AAA",
       [](LayoutContext& c) {
         // The extra region is aligned down from 0x32AAA to 0x32A00, which lies before the second
         // partition's start.
         c.settings.target = TargetKestal;
         c.settings.firstPartitionMiB = 1;
         c.blockCount = 0x32AAA + 2048;
       },
       engine_text::kCardTooSmall},
  };
  for (const Case& c : cases) {
    LayoutContext context = OneGiBCard();
    c.change(context);
    EXPECT_EQ(Refusal(context), c.refusal) << c.what;
  }
}

// The accepted side of the limits refused above: a change to a limit should be tried against both
// tables.
TEST(CardLayout, AcceptsTheTightestFits) {
  struct Case {
    const char* what;
    void (*change)(LayoutContext&);
  };
  const Case cases[] = {
      {"firmware region aligned down to block 512",
       [](LayoutContext& c) {
         // The extra region starts at 1024 and the firmware takes 508 + 4 blocks, so it starts at
         // 512 and leaves 256 blocks for the FAT partition.
         c.blockCount = 1024 + 2048;
         c.firmwareBlocks = 508;
         c.settings.extraBlocks = 0;
       }},
      {"Kestal first partition ending below 0x32AAA",
       [](LayoutContext& c) {
         c.settings.target = TargetKestal;
         c.settings.firstPartitionMiB = 5;
       }},
      {"Loram card with one FAT block",
       [](LayoutContext& c) {
         // The FAT partition runs from 0x30000 to 0x30100. One block less on the card would align
         // the extra region down to 0x30000 and leave it empty.
         c.settings.target = TargetLoram;
         c.blockCount = 0x30100 + 2048;
       }},
  };
  for (const Case& c : cases) {
    LayoutContext context = OneGiBCard();
    c.change(context);
    EXPECT_EQ(Refusal(context), "") << c.what;
  }
}

}  // namespace
