// The plan against the run: every block a run writes lies in one of its planned writes, and
// every planned write is made. Runs of each kind on an in-memory card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardPlan.h"
#include "CardPrepHarness.h"

namespace {

constexpr uint32_t kGiBCard = 0x200000;

struct PlanRunCase {
  const char* what;
  TargetKind target;
  const char* firmwareName;
  RunSettings settings;
  uint32_t extraBytes;       // 0: no extra image
  RunSettings layOutFirst;   // made first when laidOut is set
  bool laidOut;
};

// Whether [first, first + count) lies inside the union of the planned writes.
bool Covered(const CardPlan& plan, uint64_t first, uint64_t count) {
  for (uint64_t block = first; block < first + count;) {
    uint64_t next = block;
    for (const CardPlan::Write& write : plan.writes) {
      if (write.blocks.start <= block && block < write.blocks.End()) {
        next = write.blocks.End();
        break;
      }
    }
    if (next == block) {
      return false;
    }
    block = next;
  }
  return true;
}

bool Touched(const std::vector<MemoryBlockDevice::WriteRequest>& log, const CardPlan::Blocks& blocks) {
  for (const MemoryBlockDevice::WriteRequest& request : log) {
    if (request.first < blocks.End() && blocks.start < uint64_t{request.first} + request.count) {
      return true;
    }
  }
  return false;
}

TEST(CardPlanRun, TheRunWritesWhatItsPlanSays) {
  RunSettings redundant;
  redundant.redundantBoot = true;
  RunSettings bcb = redundant;
  bcb.bcbBoot = true;
  RunSettings bcbExtra = bcb;
  bcbExtra.alwaysFormat = true;
  RunSettings twoFats;
  twoFats.firstPartitionMiB = 64;
  twoFats.extraBlocks = 1461;
  RunSettings rawSkip;
  rawSkip.rawMode = true;
  rawSkip.rawOffset = 0x2000;
  rawSkip.skipBytes = 1024;
  rawSkip.redundantBoot = true;
  RunSettings image;
  image.imageMode = true;
  RunSettings noFormat;
  noFormat.formatFat = false;
  const PlanRunCase cases[] = {
      {"default target with an extra image", TargetBoth, "fw.sb", {.alwaysFormat = true, .extraBlocks = 1461}, 3000000,
       {}, false},
      {"JQ1", TargetJq1, "fw.sb", {}, 0, {}, false},
      {"JQ2 without FAT format", TargetJq2, "fw.sb", noFormat, 0, {}, false},
      {"redundant", TargetBoth, "fw.sb", redundant, 0, {}, false},
      {"BCB with an extra image", TargetBoth, "fw.sb", bcbExtra, 100000, {}, false},
      {"two FAT partitions", TargetBoth, "fw.sb", twoFats, 0, {}, false},
      {"Loram two FAT partitions", TargetLoram, "nk.bin", {.firstPartitionMiB = 64}, 0, {}, false},
      {"Kestal NK.nb0", TargetKestal, "nk.nb0", {}, 0, {}, false},
      {"raw write, two copies after a skip", TargetBoth, "boot.bin", rawSkip, 0, {}, false},
      {"image at the planned data start", TargetBoth, "card.img", image, 0, {}, false},
      {"in-place update of firmware and extra image", TargetBoth, "fw.sb", {}, 3000000, {.extraBlocks = 1461}, true},
      {"in-place update, redundant", TargetBoth, "fw.sb", redundant, 0, redundant, true},
  };
  for (const PlanRunCase& c : cases) {
    SCOPED_TRACE(c.what);
    CardPrepHarness card(kGiBCard);
    card.UseFirmware(c.firmwareName, 5000);
    card.UseExtra(c.extraBytes != 0 ? "root.ext3" : "", c.extraBytes);
    RunSettings settings = c.settings;
    settings.target = c.target;
    if (c.laidOut) {
      RunSettings layOut = c.layOutFirst;
      layOut.target = c.target;
      layOut.alwaysFormat = true;
      ASSERT_EQ(card.RunExpectingFailure(layOut), "");
    }
    CardPlan plan;
    ASSERT_NO_THROW(plan = card.MakeEngine(settings)->Plan());
    ASSERT_EQ(card.RunExpectingFailure(settings), "");
    EXPECT_EQ(plan.kind, c.laidOut                                    ? CardPlan::Kind::Update
                         : settings.rawMode || settings.imageMode ? CardPlan::Kind::DirectWrite
                                                                  : CardPlan::Kind::FullLayout);
    const auto& log = card.card.GetWriteLog();
    for (const MemoryBlockDevice::WriteRequest& request : log) {
      EXPECT_TRUE(Covered(plan, request.first, request.count))
          << "blocks " << request.first << " + " << request.count << " are written but not planned";
    }
    for (const CardPlan::Write& write : plan.writes) {
      if (write.blocks.count != 0) {
        EXPECT_TRUE(Touched(log, write.blocks)) << write.what << " is planned but not written";
      }
    }
  }
}

}  // namespace
