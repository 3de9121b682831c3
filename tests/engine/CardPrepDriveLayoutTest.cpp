// On the tool's own block device the engine replaces the operating system's partition layout
// right before it writes the MBR.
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
  CKtExtraComponent extra("", "CKtFwComponent");
  CKtCardPrep engine;
  engine.Configure({}, device, firmware, extra, nullptr);
  state->calls.clear();
  testing::internal::CaptureStdout();
  engine.Run();
  testing::internal::GetCapturedStdout();

  ASSERT_EQ(state->layouts.size(), 1u);
  const KtDriveLayout::Entry& first = state->layouts[0].entries[0];
  EXPECT_EQ(first.startingOffset, 256 * 512);
  EXPECT_EQ(first.partitionLength, 3584 * 512);
  const auto setLayout = std::find(state->calls.begin(), state->calls.end(), "SetLayout drive");
  const auto writeMbr = std::find(state->calls.begin(), state->calls.end(), "WriteAt drive 0 512");
  ASSERT_NE(writeMbr, state->calls.end());
  ASSERT_LT(setLayout, writeMbr);
  EXPECT_TRUE(std::none_of(setLayout, writeMbr, [](const std::string& call) { return call.rfind("WriteAt", 0) == 0; }))
      << "the layout is set right before block 0 is written";
  EXPECT_EQ(state->medium[510], 0x55);
  device.Close();
}

}  // namespace
