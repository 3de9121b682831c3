// The extra image is one run of writes that belong together: it reaches the medium with one
// flush after its last piece, on the platform's device (through the fake storage system) and
// on any other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BytePattern.h"
#include "CKtByteArray.h"
#include "CKtDriveLetter.h"
#include "CKtExtraComponent.h"
#include "CKtNTScsiBlockDevice.h"
#include "CodeOf.h"
#include "FakeStorageSystem.h"
#include "KtErrorCodes.h"
#include "KtImageCopy.h"
#include "MemoryBlockDevice.h"
#include "TempDir.h"

namespace {

// The last call of the fake that moved data or flushed.
std::string LastTransfer(const FakeStorageState& state) {
  for (auto call = state.calls.rbegin(); call != state.calls.rend(); ++call) {
    if (call->rfind("WriteAt", 0) == 0 || call->rfind("ReadAt", 0) == 0 ||
        call->rfind("Flush", 0) == 0) {
      return *call;
    }
  }
  return {};
}

// The extra image goes out in pieces and reaches the medium with one flush at the end; a
// failure half way ends the write-behind, so later writes are flushed one by one again.
TEST(ExtraImageWriteBehind, AnExtraImageIsFlushedOnceAfterItsLastPiece) {
  const auto state = std::make_shared<FakeStorageState>();
  state->medium.assign(8192 * 512, 0);
  state->geometry.cylinders = 8192;
  CKtDriveLetter letter('G');
  const auto device =
      std::make_unique<CKtNTScsiBlockDevice>(&letter, FakeStorageSystem::Factory(state));
  device->OpenDrive();
  state->calls.clear();
  TempDir dir;
  const std::vector<uint8_t> content = BytePattern(0x300000 + 5000, 2);
  CKtExtraComponent extra(dir.WriteFile("rootfs.ext3", content), "CKtExtraComponent");
  KtImageCopy copy;
  extra.WriteTo(16, *device, copy);
  EXPECT_EQ(1, state->Count("Flush drive"));
  EXPECT_EQ("Flush drive", LastTransfer(*state));
  EXPECT_TRUE(std::equal(content.begin(), content.end(), state->medium.begin() + 16 * 512));

  state->calls.clear();
  state->failures["WriteAt drive " + std::to_string(16 * 512 + 0x100000) + " 524288"] = 1;
  EXPECT_EQ(kt::kFailedWriteSector, CodeOf([&] { extra.WriteTo(16, *device, copy); }));
  EXPECT_EQ(1, state->Count("Flush drive"));  // what the failed stream had written
  CKtByteArray block(512);
  device->WriteBlock(0, block);
  EXPECT_EQ(2, state->Count("Flush drive"));
}

// A device of any kind is told where the writes that belong together begin and end: the
// in-memory card sees one scope per extra image, ended and flushed once.
TEST(WriteBehindAnyDevice, TheExtraImageIsOneScopeOnEveryDevice) {
  TempDir dir;
  CKtExtraComponent extra(dir.WriteFile("rootfs.ext3", BytePattern(0x200000 + 700, 3)),
                          "CKtExtraComponent");
  KtImageCopy copy;
  MemoryBlockDevice card(512, 8192);
  testing::internal::CaptureStdout();
  extra.WriteTo(16, card, copy);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(0, card.GetWriteBehindDepth());
  EXPECT_EQ(1u, card.GetCounters().flushes);
  EXPECT_GT(card.GetCounters().writeCalls, 1u);
}

}  // namespace
