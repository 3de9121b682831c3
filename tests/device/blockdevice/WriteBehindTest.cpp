// Write-behind: writes that belong together are flushed once at their end instead of one by
// one, reads still come from the medium, and a flush that fails is a failed write. Driven
// through the fake storage system (calls and medium); the bytes that reach an image file or a
// loop device through the Linux storage system are tested in linux/WriteBehindCardTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BytePattern.h"
#include "CKtByteArray.h"
#include "CKtDriveLetter.h"
#include "CKtNTScsiBlockDevice.h"
#include "CKtScsi_Nt.h"
#include "CodeOf.h"
#include "FakeStorageSystem.h"
#include "KtErrorCodes.h"
#include "KtWriteBehind.h"
#include "MemoryBlockDevice.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "kt_error.h"

namespace {

// The calls of the fake from the first that starts with "WriteAt", "ReadAt" or "Flush".
std::vector<std::string> TransferCalls(const FakeStorageState& state) {
  std::vector<std::string> found;
  std::copy_if(state.calls.begin(), state.calls.end(), std::back_inserter(found),
               [](const std::string& call) {
                 return call.rfind("WriteAt", 0) == 0 || call.rfind("ReadAt", 0) == 0 ||
                        call.rfind("Flush", 0) == 0;
               });
  return found;
}

class WriteBehindTransport : public testing::Test {
 protected:
  WriteBehindTransport() : state(std::make_shared<FakeStorageState>()) {
    transport = std::make_unique<CKtScsi_Nt>(std::make_unique<FakeStorageSystem>(state),
                                             KtVolumeTarget::ForLetter(u'G'), "CKtScsi_Nt");
    EXPECT_EQ(0, transport->Open());
    EXPECT_EQ(0, transport->FindPhysicalDrive());
    state->calls.clear();
  }

  std::shared_ptr<FakeStorageState> state;
  std::unique_ptr<CKtScsi_Nt> transport;
  std::vector<uint8_t> block = std::vector<uint8_t>(512, 0xA5);
};

TEST_F(WriteBehindTransport, WritesAreFlushedOnceWhenTheOutermostScopeEnds) {
  transport->BeginWriteBehind();
  transport->BeginWriteBehind();
  EXPECT_EQ(0, transport->WriteFrom(block.data(), 1, 3, 512));
  EXPECT_EQ(0, transport->WriteFrom(block.data(), 1, 4, 512));
  EXPECT_EQ(0, transport->EndWriteBehind());
  EXPECT_EQ(0, state->Count("Flush drive"));
  EXPECT_EQ(0, transport->EndWriteBehind());
  EXPECT_EQ(
      (std::vector<std::string>{"WriteAt drive 1536 512", "WriteAt drive 2048 512", "Flush drive"}),
      TransferCalls(*state));
  EXPECT_EQ(0xA5, state->medium[2048]);

  // Without writes there is nothing to flush; without write-behind every write flushes.
  state->calls.clear();
  transport->BeginWriteBehind();
  EXPECT_EQ(0, transport->EndWriteBehind());
  EXPECT_EQ(0, transport->WriteFrom(block.data(), 1, 5, 512));
  EXPECT_EQ((std::vector<std::string>{"WriteAt drive 2560 512", "Flush drive"}),
            TransferCalls(*state));
}

TEST_F(WriteBehindTransport, AReadFlushesWhatIsPendingFirst) {
  transport->BeginWriteBehind();
  EXPECT_EQ(0, transport->WriteFrom(block.data(), 1, 3, 512));
  std::vector<uint8_t> back(512);
  EXPECT_EQ(0, transport->ReadInto(back.data(), 1, 3, 512));
  EXPECT_EQ(block, back);
  EXPECT_EQ(0, transport->ReadInto(back.data(), 1, 3, 512));
  EXPECT_EQ(0, transport->EndWriteBehind());
  EXPECT_EQ((std::vector<std::string>{"WriteAt drive 1536 512", "Flush drive",
                                      "ReadAt drive 1536 512", "ReadAt drive 1536 512"}),
            TransferCalls(*state));
}

// A flush that fails leaves the writes unproven: the end of the scope fails, and so does a
// read that needed the flush, before it reads anything.
TEST_F(WriteBehindTransport, AFailedFlushFailsAsAWrite) {
  transport->BeginWriteBehind();
  EXPECT_EQ(0, transport->WriteFrom(block.data(), 1, 3, 512));
  state->failures["Flush drive"] = 1;
  std::vector<uint8_t> back(512);
  EXPECT_EQ(kt::kFailedWriteSector, transport->ReadInto(back.data(), 1, 3, 512));
  EXPECT_EQ(0, state->Count("ReadAt drive 1536 512"));
  state->failures["Flush drive"] = 1;
  EXPECT_EQ(kt::kFailedWriteSector, transport->EndWriteBehind());
  EXPECT_EQ(0,
            transport->FlushWrites());  // the next attempt succeeds and clears the pending writes
  EXPECT_EQ(3, state->Count("Flush drive"));
  EXPECT_EQ(0, transport->FlushWrites());
  EXPECT_EQ(3, state->Count("Flush drive"));
}

class WriteBehindDevice : public testing::Test {
 protected:
  WriteBehindDevice() : state(std::make_shared<FakeStorageState>()), letter('G') {
    state->medium.assign(8192 * 512, 0);
    state->geometry.cylinders = 8192;
    device = std::make_unique<CKtNTScsiBlockDevice>(&letter, FakeStorageSystem::Factory(state));
    device->OpenDrive();
    state->calls.clear();
  }

  std::shared_ptr<FakeStorageState> state;
  CKtDriveLetter letter;
  std::unique_ptr<CKtNTScsiBlockDevice> device;
};

// A byte-array write of several 1 MiB pieces is flushed once, after its last piece; its
// progress lines are those of the pieces.
TEST_F(WriteBehindDevice, AByteArrayWriteFlushesOnceAtItsEnd) {
  CKtByteArray data(5000 * 512);
  const std::vector<uint8_t> pattern = BytePattern(data.GetSize(), 1);
  std::copy(pattern.begin(), pattern.end(), data.Data());
  RecordingSink output;
  device->SetOutput(output);
  device->WriteBlocks(100, 5000, data);
  EXPECT_EQ((std::vector<uint32_t>{40, 81, 100}), output.Percents());
  const std::vector<std::string> calls = TransferCalls(*state);
  EXPECT_EQ(1, state->Count("Flush drive"));
  EXPECT_EQ("Flush drive", calls.back());
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), state->medium.begin() + 100 * 512));

  state->failures["Flush drive"] = 1;
  EXPECT_EQ(kt::kFailedWriteSector, CodeOf([&] { device->WriteBlocks(100, 5000, data); }));
}

TEST_F(WriteBehindDevice, AScopeLeftWithoutCompletingRaisesNothingAndEnds) {
  state->failures["Flush drive"] = 1;
  {
    KtWriteBehind behind(*device);
    uint8_t block[512] = {1};
    device->WriteBlocks(7, 1, block);
    EXPECT_EQ(0, state->Count("Flush drive"));
  }
  EXPECT_EQ(1, state->Count("Flush drive"));  // attempted, its failure swallowed
  CKtByteArray block(512);
  device->WriteBlock(0, block);
  EXPECT_EQ(2, state->Count("Flush drive"));
}

// FlushWrites puts what is pending on the medium at once; the end of the scope then has
// nothing left to flush.
TEST_F(WriteBehindDevice, FlushWritesFlushesWhatIsPendingOnDemand) {
  KtWriteBehind behind(*device);
  uint8_t block[512] = {2};
  device->WriteBlocks(7, 1, block);
  device->FlushWrites();
  EXPECT_EQ(1, state->Count("Flush drive"));
  behind.Complete();
  EXPECT_EQ(1, state->Count("Flush drive"));
  state->failures["Flush drive"] = 1;
  device->BeginWriteBehind();
  device->WriteBlocks(8, 1, block);
  EXPECT_EQ(kt::kFailedWriteSector, CodeOf([&] { device->FlushWrites(); }));
  device->EndWriteBehind();  // the retried flush succeeds
  EXPECT_EQ(3, state->Count("Flush drive"));
}

}  // namespace
