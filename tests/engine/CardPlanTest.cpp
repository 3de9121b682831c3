// The plan of a run in plain numbers: where each write goes for each kind of run, and the
// check that refuses writes past the card or over each other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "CardPlan.h"
#include "CardPlanBuilder.h"
#include "EngineMessages.h"

namespace {

using Part = CardPlan::Part;
using Write = CardPlan::Write;

// Counted in blocks of 512 bytes: 0x200000 x 512 is 1 GiB, so the last valid block is 0x1FFFFF.
constexpr uint32_t kGiBCard = 0x200000;

// Turns the outcome of the check into text, so that accepted and refused plans fit in one table:
// an empty string means that nothing was thrown. Only std::runtime_error is caught; an exception
// of another kind leaves the helper and fails the test by itself.
std::string CheckText(const CardPlan& plan) {
  try {
    card_plan::Check(plan);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

// Writes are given as {first block, count} on a card of 100 blocks, so 99 is the last valid block.
// The message names the last block inclusively and in hex: {80, 20} ends at 80 + 20 - 1 = 99 and
// reads "0x50 to 0x63", while a write of one block reads "block 0x63". An empty write overlaps
// nothing, but an empty firmware that starts at block 101 is still refused. The count of 2^32
// needs 64-bit arithmetic: cut to 32 bits it would be 0 and pass as an empty write.
TEST(CardPlanCheck, RefusesWritesPastTheCardOrOverEachOther) {
  struct Case {
    const char* what;
    std::vector<Write> writes;
    // The complete message, so a change of wording or number format in the check also breaks this
    // table. Firmware past the end has a text of its own, without a block range; the extra image
    // gets the general one.
    std::string refusal;
  };
  const Case cases[] = {
      {"side by side",
       {{Part::Config, "the config block", {2, 1}}, {Part::Firmware, "the firmware", {3, 10}}},
       ""},
      {"up to the last block", {{Part::Extra, "the extra image", {90, 10}}}, ""},
      {"empty write on an occupied block",
       {{Part::Config, "a", {5, 1}}, {Part::Firmware, "b", {5, 0}}},
       ""},
      {"one block in common",
       {{Part::Config, "the config block", {2, 1}},
        {Part::Firmware, "the first firmware copy", {2, 10}}},
       "planned writes overlap: the config block (block 0x2) and the first firmware copy (blocks "
       "0x2 to 0xb)"},
      {"the last block of one is the first of the other",
       {{Part::Firmware, "the second firmware copy", {80, 20}},
        {Part::Config, "the config block", {99, 1}}},
       "planned writes overlap: the second firmware copy (blocks 0x50 to 0x63) and the config "
       "block (block 0x63)"},
      {"one inside the other",
       {{Part::Fat, "the FAT", {10, 50}}, {Part::Ldt, "the LDT block", {20, 1}}},
       "planned writes overlap: the FAT (blocks 0xa to 0x3b) and the LDT block (block 0x14)"},
      {"extra image one block past the end",
       {{Part::Extra, "the extra image", {90, 11}}},
       "planned write reaches past the end of the card: the extra image (blocks 0x5a to 0x64)"},
      {"extra image of 2^32 blocks",
       {{Part::Extra, "the extra image", {0, uint64_t{1} << 32}}},
       "planned write reaches past the end of the card: the extra image (blocks 0 to 0xffffffff)"},
      {"firmware past the end",
       {{Part::Firmware, "the firmware", {99, 2}}},
       engine_text::kFirmwareBeyondCard},
      {"empty firmware behind the end",
       {{Part::Firmware, "the firmware", {101, 0}}},
       engine_text::kFirmwareBeyondCard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardPlan plan;
    // The cases at the edge depend on this size: {90, 10} ends exactly at block 99 and passes,
    // {90, 11} reaches block 100 and does not.
    plan.blockCount = 100;
    plan.writes = c.writes;
    EXPECT_EQ(CheckText(plan), c.refusal);
  }
}

// Fills in by hand the parts of a plan context that the cases share; each test then changes only
// what its case is about. The extra region of 2048 blocks puts the upper limit for the firmware
// region at 2,097,152 - 2048 = 2,095,104.
PlanContext Context(CardPlan::Kind kind, TargetKind target, uint64_t firmwareBytes) {
  PlanContext context;
  context.kind = kind;
  context.layout.blockCount = kGiBCard;
  context.layout.settings.target = target;
  // Rounds up to whole blocks: 5000 bytes give (5000 + 511) / 512 = 10, the last block being
  // partly used.
  context.layout.firmwareBlocks = static_cast<uint32_t>((firmwareBytes + 511) / 512);
  context.layout.extraRegionBlocks = 2048;  // no extra image: its 1 MiB margin alone
  context.hasFirmware = true;
  context.firmwareBytes = firmwareBytes;
  // Keeps FAT writes out of the expected lists; the test of the FAT volumes switches formatting on
  // again.
  context.layout.settings.formatFat = false;
  return context;
}

// Returns the writes as built, without passing them to Check, so that a plan whose writes overlap
// can be compared too.
std::vector<Write> Writes(const PlanContext& context) { return card_plan::Build(context).writes; }

// Compares whole lists, so the order of the writes counts as well as their names and places. A
// single copy needs 4 + 10 blocks, two copies 20 or 21; all of them align down to the same start,
// which is why one constant serves every full layout that uses the region. In that region the
// single-copy layout is config block, three reserved blocks, firmware at fs + 4. With two copies
// and an MBR there are no reserved blocks and the first copy follows the config block directly.
TEST(CardPlanBuild, FirmwareAndItsRecordsForEachKindOfRun) {
  // The firmware region of a 1 GiB card with a 10-block firmware: 2,095,104 less what the region
  // needs (at most 21 blocks), aligned down to 256 blocks.
  constexpr uint64_t fs = 2094848;
  struct Case {
    const char* what;
    PlanContext context;
    std::vector<Write> writes;
  };
  PlanContext jq1 = Context(CardPlan::Kind::FullLayout, TargetJq1, 5000);
  PlanContext jq2 = Context(CardPlan::Kind::FullLayout, TargetJq2, 5000);
  PlanContext redundant = Context(CardPlan::Kind::FullLayout, TargetBoth, 5000);
  redundant.layout.settings.redundantBoot = true;
  // Copied after redundantBoot was set, so this case has both flags. The config block then leaves
  // the region for block 0x1FFFFF, and the first copy moves up to fs.
  PlanContext bcb = redundant;
  bcb.layout.settings.bcbBoot = true;
  PlanContext kestalXldr = Context(CardPlan::Kind::FullLayout, TargetKestal, 5000);
  kestalXldr.layout.settings.redundantBoot = true;
  // The placement overrides where the firmware goes but not where the config block goes: both
  // start at block 2, and the second copy follows at 2 + 10 = 12.
  kestalXldr.placementBlock = 2;
  PlanContext update = Context(CardPlan::Kind::Update, TargetBoth, 5000);
  update.updateFirmware = true;
  // An update takes its places from the entries found on the card, not from a computed layout: the
  // region starts at 0x1000, so the config block goes there and the firmware to 0x1004. No MBR
  // write is planned.
  update.firmwareEntry = {0, 0x53, 0x1000, 0x100};
  update.updateExtra = true;
  update.thirdEntry = {0, 0x10, 0x2000, 0x800};
  // The extra image is counted in whole chunks, not in blocks: 2 x 4096 bytes are 16 blocks, where
  // 5000 bytes alone would need 10.
  update.extraImageBytes = 5000;  // two 4096-byte chunks
  PlanContext raw = Context(CardPlan::Kind::DirectWrite, TargetBoth, 5000);
  raw.layout.settings.rawMode = true;
  // 0x2000 / 512 is block 16. The skip leaves 5000 - 1024 = 3976 bytes, or 8 blocks, so the second
  // copy starts at 16 + 8 = 24. In raw mode redundantBoot adds the copy but no config block.
  raw.layout.settings.rawOffset = 0x2000;
  raw.layout.settings.skipBytes = 1024;
  raw.layout.settings.redundantBoot = true;
  const Case cases[] = {
      {"single copy for JQ1",
       jq1,
       {{Part::Ldt, "the LDT block", {1, 1}},
        {Part::Reserved, "the reserved blocks", {fs + 1, 3}},
        {Part::Config, "the config block", {fs, 1}},
        {Part::Firmware, "the firmware", {fs + 4, 10}},
        {Part::Table, "the MBR", {0, 1}}}},
      {"JQ2 has no LDT record",
       jq2,
       {{Part::Reserved, "the reserved blocks", {fs + 1, 3}},
        {Part::Config, "the config block", {fs, 1}},
        {Part::Firmware, "the firmware", {fs + 4, 10}},
        {Part::Table, "the MBR", {0, 1}}}},
      {"redundant",
       redundant,
       {{Part::Config, "the redundant-boot config block", {fs, 1}},
        {Part::Firmware, "the first firmware copy", {fs + 1, 10}},
        {Part::Firmware, "the second firmware copy", {fs + 11, 10}},
        {Part::Table, "the MBR", {0, 1}}}},
      {"BCB: config block at the last block, no MBR",
       bcb,
       {{Part::Config, "the redundant-boot config block", {kGiBCard - 1, 1}},
        {Part::Firmware, "the first firmware copy", {fs, 10}},
        {Part::Firmware, "the second firmware copy", {fs + 10, 10}}}},
      {"Kestal xldr.nb0 with a second copy lands on its config block",
       kestalXldr,
       {{Part::Config, "the redundant-boot config block", {2, 1}},
        {Part::Firmware, "the first firmware copy", {2, 10}},
        {Part::Firmware, "the second firmware copy", {12, 10}},
        {Part::Table, "the MBR", {0, 1}}}},
      {"in-place update of firmware and extra image",
       update,
       {{Part::Ldt, "the LDT block", {1, 1}},
        {Part::Reserved, "the reserved blocks", {0x1001, 3}},
        {Part::Config, "the config block", {0x1000, 1}},
        {Part::Firmware, "the firmware", {0x1004, 10}},
        {Part::Extra, "the extra image", {0x2000, 16}}}},
      {"raw with a skip: the second copy right behind the first, both shortened",
       raw,
       {{Part::Firmware, "the first firmware copy", {16, 8}},
        {Part::Firmware, "the second firmware copy", {24, 8}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Writes(c.context), c.writes);
  }
}

// Build returns the overlapping plan without complaint; it is Check that refuses it. A caller
// therefore has to run Check on a plan before it writes.
TEST(CardPlanBuild, KestalSecondCopyOverTheConfigBlockIsRefused) {
  PlanContext context = Context(CardPlan::Kind::FullLayout, TargetKestal, 5000);
  context.layout.settings.redundantBoot = true;
  context.placementBlock = 2;
  EXPECT_EQ(CheckText(card_plan::Build(context)),
            "planned writes overlap: the redundant-boot config block (block 0x2) and the first "
            "firmware copy "
            "(blocks 0x2 to 0xb)");
}

TEST(CardPlanBuild, FatVolumesAndTheTableOfAFullLayout) {
  PlanContext context = Context(CardPlan::Kind::FullLayout, TargetBoth, 5000);
  context.layout.settings.formatFat = true;
  context.layout.settings.firstPartitionMiB = 64;
  // Build hands this table through unchanged. It lists no second FAT entry, yet two volumes are
  // planned, because they follow from the settings.
  context.table = {{0, 0x0C, 256, 0x20000}, {1, 0x53, 2094848, 14}};
  const CardPlan plan = card_plan::Build(context);
  EXPECT_TRUE(plan.writesTable);
  EXPECT_EQ(plan.entries, context.table);
  // An assertion that stops the test, since the lines below index both elements.
  ASSERT_EQ(plan.fats.size(), 2u);
  EXPECT_EQ(plan.fats[0].label, "WinCE_1");
  EXPECT_EQ(plan.fats[0].start, 256u);
  EXPECT_EQ(plan.fats[0].count, 0x20000u);
  EXPECT_EQ(plan.fats[1].label, "WinCE_2");
  EXPECT_EQ(plan.fats[1].start, 256u + 0x20000u);
  // The first volume takes 64 MiB, which is 0x20000 blocks. The second starts right behind it at
  // 131,328 and fills the space up to the firmware region at 2,094,848, which makes 1,963,520
  // blocks.
  EXPECT_EQ(plan.fats[1].count, 2094848u - 256u - 0x20000u);
  for (const CardPlan::Fat& fat : plan.fats) {
    EXPECT_EQ(fat.type, FatType::kFat32) << "the type follows the whole card";
    EXPECT_GT(fat.clusterBytes, 0u);
    EXPECT_GT(fat.formattedBlocks, 0u);
    // Formatting writes some blocks of the volume but not all of them.
    EXPECT_LT(fat.formattedBlocks, fat.count);
  }
  // The volumes touch each other and the firmware region, and touching ranges are accepted.
  EXPECT_EQ(CheckText(plan), "");
}

}  // namespace
