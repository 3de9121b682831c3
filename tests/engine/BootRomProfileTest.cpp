// The profiles of the boot ROMs: each target finds its own row, and no row can lay out a card
// the ROM could not read (slots that collide, a fixed firmware region that reaches into the
// FAT partitions, a placement rule without a fixed region).
#include <gtest/gtest.h>

#include <set>

#include "BootRomProfile.h"
#include "PartitionTable.h"

namespace {

constexpr TargetKind kTargets[] = {TargetBoth, TargetJq1, TargetJq2, TargetKestal, TargetLoram};

TEST(BootRomProfile, EveryRowCanBeLaidOut) {
  for (const TargetKind target : kTargets) {
    SCOPED_TRACE(testing::Message() << "target " << target);
    const BootRomProfile& profile = ProfileOf(target);
    EXPECT_EQ(target, profile.target) << "the row of another target";

    // The FAT partitions and the firmware entry each have a slot of their own; the extra
    // entry may share only the second FAT partition's.
    std::set<uint32_t> slots = {profile.firstFatSlot, profile.secondFatSlot};
    EXPECT_EQ(2u, slots.size());
    if (profile.firmwareSlot) {
      EXPECT_TRUE(slots.insert(*profile.firmwareSlot).second) << "firmware slot taken";
    }
    EXPECT_NE(profile.extraSlot, profile.firstFatSlot);
    if (profile.firmwareSlot) {
      EXPECT_NE(profile.extraSlot, *profile.firmwareSlot);
    }
    for (const uint32_t slot : {profile.firstFatSlot, profile.secondFatSlot, profile.extraSlot}) {
      EXPECT_LT(slot, mbr::kEntryCount);
    }
    if (profile.firmwareSlot) {
      EXPECT_LT(*profile.firmwareSlot, mbr::kEntryCount);
    }
    // An update needs a way to find the firmware partition: an entry or the JQ1 room rule.
    EXPECT_NE(profile.firmwareSlot.has_value(), profile.roomBeforeFirstFat);
    EXPECT_TRUE(profile.firmwareType == mbr::kTypeFirmware || profile.fixedFirmwareRegion);

    if (profile.fixedFirmwareRegion) {
      // Behind the MBR and the LDT block, below the FAT partitions; no region to grow.
      EXPECT_GE(profile.fixedFirmwareRegion->start, 2u);
      EXPECT_LE(profile.fixedFirmwareRegion->End(), profile.fatStart);
      EXPECT_FALSE(profile.addsExtraBlocks);
      EXPECT_FALSE(profile.writesBootRecords);
    } else {
      EXPECT_TRUE(profile.addsExtraBlocks);
      EXPECT_FALSE(profile.fixedSecondFatStart);
      EXPECT_EQ(nullptr, profile.placement) << "a placement outside a fixed region";
    }
    if (profile.fixedSecondFatStart) {
      EXPECT_GT(*profile.fixedSecondFatStart, profile.fatStart);
    }
    if (profile.writesLdt) {
      EXPECT_TRUE(profile.writesBootRecords) << "an LDT block without the records it names";
    }
  }
}

}  // namespace
