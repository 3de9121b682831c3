// The engine replaces the operating system's partition layout right before it writes the MBR:
// on the tool's own block device, and on any other device it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CKtCardPrep.h"
#include "CKtDriveLetter.h"
#include "CKtExtraComponent.h"
#include "CKtFwComponent.h"
#include "CKtNTScsiBlockDevice.h"
#include "CardPrepHarness.h"
#include "FakeStorageSystem.h"
#include "TempDir.h"

namespace {

TEST(DriveLayout, IsReplacedRightBeforeTheMbrIsWritten) {
  constexpr uint32_t kBlocks = 6144;  // 3 MiB: FAT partition 256..3840
  auto state = std::make_shared<FakeStorageState>();
  state->medium.assign(kBlocks * 512ull, 0);
  state->geometry.cylinders = kBlocks;
  CKtDriveLetter letter('G');
  CKtNTScsiBlockDevice device(&letter, FakeStorageSystem::Factory(state));
  device.OpenDrive();

  TempDir dir;
  CKtFwComponent firmware(dir.WriteFile("firmware.sb", Pattern(1000, 1)), "CKtFwComponent");
  CKtExtraComponent extra("", "CKtExtraComponent");
  CKtCardPrep engine;
  engine.Configure({}, device, firmware, extra, nullptr);
  state->calls.clear();
  engine.Run();

  ASSERT_EQ(state->layouts.size(), 1u);
  const KtDriveLayout::Entry& first = state->layouts[0].entries[0];
  EXPECT_EQ(first.startingOffset, 256 * 512);
  EXPECT_EQ(first.partitionLength, 3584 * 512);
  const auto setLayout = std::find(state->calls.begin(), state->calls.end(), "SetLayout drive");
  const auto writeMbr = std::find(state->calls.begin(), state->calls.end(), "WriteAt drive 0 512");
  ASSERT_NE(writeMbr, state->calls.end());
  ASSERT_LT(setLayout, writeMbr);
  EXPECT_TRUE(std::none_of(setLayout, writeMbr, [](const std::string& call) {
    return call.rfind("WriteAt", 0) == 0;
  })) << "the layout is set right before block 0 is written";
  EXPECT_EQ(state->medium[510], 0x55);
  device.Close();
}

// The engine asks every device, whatever its kind; the in-memory card records where in the
// run the request came.
TEST(DriveLayout, EveryDeviceIsAskedRightBeforeTheMbrIsWritten) {
  CardPrepHarness harness(6144);
  harness.UseFirmware("firmware.sb", 1000);
  harness.Run(CKtCardPrep::Settings{});

  const auto& updates = harness.card.GetLayoutUpdates();
  ASSERT_EQ(1u, updates.size());
  EXPECT_EQ(256u, updates[0].first);
  EXPECT_EQ(3584u, updates[0].count);
  const auto& writes = harness.card.GetWriteLog();
  ASSERT_LT(updates[0].writesBefore, writes.size());
  EXPECT_EQ(0u, writes[updates[0].writesBefore].first) << "the next write is the MBR";
  EXPECT_EQ(1u, writes[updates[0].writesBefore].count);
  EXPECT_EQ(0, harness.card.GetWriteBehindDepth());
}

}  // namespace
