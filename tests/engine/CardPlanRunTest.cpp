// The plan against the run: every block a run writes lies in one of its planned writes, and
// every planned write is made. Runs of each kind on an in-memory card.
#include <gtest/gtest.h>

#include <exception>
#include <random>
#include <string>
#include <vector>

#include "CardPlan.h"
#include "CardPrepHarness.h"

namespace {

constexpr uint32_t kGiBCard = 0x200000;

// One run to compare with its plan. With laidOut set, the card is first laid out from layOutFirst,
// so that the run under test finds an existing layout to update.
struct PlanRunCase {
  const char* what;
  TargetKind target;
  const char* firmwareName;
  CKtCardPrep::Settings settings;
  uint32_t extraBytes;                // 0: no extra image
  CKtCardPrep::Settings layOutFirst;  // made first when laidOut is set
  bool laidOut;
};

// Whether [first, first + count) lies inside the union of the planned writes.
bool Covered(const CardPlan& plan, uint64_t first, uint64_t count) {
  // Jumps from the current block to the end of a planned write that holds it, until the range is
  // passed. The writes may overlap and stand in any order: with 0 to 9 and 8 to 19 planned, a
  // request for 5 to 14 goes from 5 to 10 to 20. An empty range counts as covered.
  for (uint64_t block = first; block < first + count;) {
    uint64_t next = block;
    for (const CardPlan::Write& write : plan.writes) {
      if (write.blocks.start <= block && block < write.blocks.End()) {
        next = write.blocks.End();
        break;
      }
    }
    // No planned write holds this block, so the range has a gap.
    if (next == block) {
      return false;
    }
    block = next;
  }
  return true;
}

// Whether some request shares at least one block with the planned range; it need not fill it. The
// sum is made in 64 bits so that a request near the top of the 32-bit range does not wrap.
bool Touched(const std::vector<MemoryBlockDevice::WriteRequest>& log,
             const CardPlan::Blocks& blocks) {
  for (const MemoryBlockDevice::WriteRequest& request : log) {
    if (request.first < blocks.End() && blocks.start < uint64_t{request.first} + request.count) {
      return true;
    }
  }
  return false;
}

TEST(CardPlanRun, TheRunWritesWhatItsPlanSays) {
  CKtCardPrep::Settings redundant;
  redundant.redundantBoot = true;
  // The settings build on one another by copying, so redundantBoot must be set before this copy:
  // BCB is tested together with two copies.
  CKtCardPrep::Settings bcb = redundant;
  bcb.bcbBoot = true;
  CKtCardPrep::Settings bcbExtra = bcb;
  bcbExtra.alwaysFormat = true;
  CKtCardPrep::Settings twoFats;
  twoFats.firstPartitionMiB = 64;
  twoFats.extraBlocks = 1461;
  CKtCardPrep::Settings rawSkip;
  rawSkip.rawMode = true;
  rawSkip.rawOffset = 0x2000;
  rawSkip.skipBytes = 1024;
  rawSkip.redundantBoot = true;
  CKtCardPrep::Settings image;
  image.imageMode = true;
  CKtCardPrep::Settings noFormat;
  noFormat.formatFat = false;
  const PlanRunCase cases[] = {
      {"default target with an extra image",
       TargetBoth,
       "fw.sb",
       {.alwaysFormat = true, .extraBlocks = 1461},
       3000000,
       {},
       false},
      {"JQ1", TargetJq1, "fw.sb", {}, 0, {}, false},
      {"JQ2 without FAT format", TargetJq2, "fw.sb", noFormat, 0, {}, false},
      {"redundant", TargetBoth, "fw.sb", redundant, 0, {}, false},
      {"BCB with an extra image", TargetBoth, "fw.sb", bcbExtra, 100000, {}, false},
      {"two FAT partitions", TargetBoth, "fw.sb", twoFats, 0, {}, false},
      {"Loram two FAT partitions", TargetLoram, "nk.bin", {.firstPartitionMiB = 64}, 0, {}, false},
      {"Kestal NK.nb0", TargetKestal, "nk.nb0", {}, 0, {}, false},
      {"raw write, two copies after a skip", TargetBoth, "boot.bin", rawSkip, 0, {}, false},
      {"image at the planned data start", TargetBoth, "card.img", image, 0, {}, false},
      {"in-place update of firmware and extra image",
       TargetBoth,
       "fw.sb",
       {},
       3000000,
       {.extraBlocks = 1461},
       true},
      {"in-place update, redundant", TargetBoth, "fw.sb", redundant, 0, redundant, true},
  };
  for (const PlanRunCase& c : cases) {
    SCOPED_TRACE(c.what);
    CardPrepHarness card(kGiBCard);
    card.UseFirmware(c.firmwareName, 5000);
    card.UseExtra(c.extraBytes != 0 ? "root.ext3" : "", c.extraBytes);
    CKtCardPrep::Settings settings = c.settings;
    settings.target = c.target;
    // The first run always formats, while the update cases leave alwaysFormat at its default. That
    // difference is what makes the second run an update.
    if (c.laidOut) {
      CKtCardPrep::Settings layOut = c.layOutFirst;
      layOut.target = c.target;
      layOut.alwaysFormat = true;
      ASSERT_EQ(card.RunExpectingFailure(layOut), "");
    }
    CardPlan plan;
    // The plan is taken before the run, because the run changes the card from which a later plan
    // would be made. A failed ASSERT here leaves the test, so the cases behind it are not run.
    ASSERT_NO_THROW(plan = card.MakeEngine(settings)->Plan());
    ASSERT_EQ(card.RunExpectingFailure(settings), "");
    // laidOut is looked at first, then the direct modes; what remains is a full layout.
    EXPECT_EQ(plan.kind, c.laidOut                                ? CardPlan::Kind::Update
                         : settings.rawMode || settings.imageMode ? CardPlan::Kind::DirectWrite
                                                                  : CardPlan::Kind::FullLayout);
    const auto& log = card.card.GetWriteLog();
    // The check goes both ways: this loop finds writes that the plan leaves out, the next one
    // finds planned writes that were not made.
    for (const MemoryBlockDevice::WriteRequest& request : log) {
      EXPECT_TRUE(Covered(plan, request.first, request.count))
          << "blocks " << request.first << " + " << request.count << " are written but not planned";
    }
    for (const CardPlan::Write& write : plan.writes) {
      // A planned write of no blocks has nothing that could appear in the log.
      if (write.blocks.count != 0) {
        EXPECT_TRUE(Touched(log, write.blocks)) << write.what << " is planned but not written";
      }
    }
  }
}

// Seeded random runs over the settings, names and sizes that move the writes: a run either is
// refused by its plan, with the same line and nothing written, or writes within its plan and
// passes its read-back.
TEST(CardPlanRun, RandomRunsAreRefusedByTheirPlanOrWriteWithinIt) {
  // The fixed seed gives the same rounds on each run. The remainder is used because the standard
  // fixes the generator's numbers but not those of its distributions. Adding, removing or moving a
  // draw changes the rounds that follow.
  std::mt19937 random(16);
  const auto pick = [&random](uint32_t count) { return static_cast<uint32_t>(random() % count); };
  const TargetKind targets[] = {TargetBoth, TargetJq1, TargetJq2, TargetKestal, TargetLoram};
  const char* const names[] = {"fw.sb", "xldr.nb0", "EBOOT.NB0", "nk.nb0", "boot.bin"};
  const uint32_t cards[] = {0x40000, 0x60000, 0x100000};
  for (int round = 0; round < 60; ++round) {
    CKtCardPrep::Settings settings;
    settings.target = targets[pick(5)];
    settings.redundantBoot = pick(2) == 0;
    // BCB is drawn only for redundant rounds, so the number of draws differs from round to round.
    settings.bcbBoot = settings.redundantBoot && pick(3) == 0;
    settings.formatFat = pick(4) != 0;
    settings.alwaysFormat = true;
    // A third of the rounds ask for 1 to 80 MiB, the others for 0. On the smallest card, 0x40000
    // blocks, a Loram partition of 80 MiB would run from 0x30000 to 0x58000 and cannot fit.
    settings.firstPartitionMiB = pick(3) == 0 ? 1 + pick(80) : 0;
    settings.extraBlocks = pick(2) == 0 ? pick(3000) : 0;
    if (pick(5) == 0) {
      settings.rawMode = true;
      // A whole number of 512-byte blocks, up to block 0x7FFFF, which lies behind the end of the
      // two smaller cards.
      settings.rawOffset = int64_t{pick(0x80000)} * 512;
      // The skip can be longer than the firmware, which may be as short as one byte.
      settings.skipBytes = pick(3) == 0 ? pick(6000) : 0;
    }
    const uint32_t blockCount = cards[pick(3)];
    const uint32_t firmwareBytes = 1 + pick(200000);
    const uint32_t extraBytes = pick(2) == 0 ? 1 + pick(3000000) : 0;
    const char* name = names[pick(5)];
    SCOPED_TRACE(
        "round " + std::to_string(round) + ": target " + std::to_string(settings.target) + ", " +
        name + ", redundant " + std::to_string(settings.redundantBoot) + ", bcb " +
        std::to_string(settings.bcbBoot) + ", -p " + std::to_string(settings.firstPartitionMiB) +
        ", raw " + std::to_string(settings.rawMode) + " at " + std::to_string(settings.rawOffset) +
        " skip " + std::to_string(settings.skipBytes) + ", card " + std::to_string(blockCount) +
        ", firmware " + std::to_string(firmwareBytes) + ", extra " + std::to_string(extraBytes));
    CardPrepHarness card(blockCount);
    card.UseFirmware(name, firmwareBytes);
    card.UseExtra(extraBytes != 0 ? "root.ext3" : "", extraBytes);
    std::string refusal;
    CardPlan plan;
    // A refusal is an expected outcome here, so its text is kept for comparison with that of the
    // run.
    try {
      plan = card.MakeEngine(settings)->Plan();
    } catch (const std::exception& error) {
      refusal = error.what();
    }
    const std::string outcome = card.RunExpectingFailure(settings);
    // A refused plan was never assigned, so there is nothing to compare the writes with. The run
    // must fail with the same text before its first write.
    if (!refusal.empty()) {
      EXPECT_EQ(outcome, refusal);
      EXPECT_EQ(card.WritesOfLastRun(), 0u);
      continue;
    }
    EXPECT_EQ(outcome, "");
    // Only this direction is checked for random rounds; that planned writes are really made is
    // left to the table of cases above.
    for (const MemoryBlockDevice::WriteRequest& request : card.card.GetWriteLog()) {
      EXPECT_TRUE(Covered(plan, request.first, request.count))
          << "blocks " << request.first << " + " << request.count << " are written but not planned";
    }
  }
}

}  // namespace
