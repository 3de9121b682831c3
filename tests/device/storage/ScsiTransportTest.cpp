// The transport's own logic, driven through a fake storage system: retry loops, the search for
// the physical drive, write portions, bounds and result codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CKtByteArray.h"
#include "CKtScsi_Nt.h"
#include "FakeStorageSystem.h"
#include "KtErrorCodes.h"

namespace {

// The state is shared between the test and the fake. A test with several cases assigns a new state
// and then makes a new transport, in that order, because the fake is given the state at
// construction.
class ScsiTransport : public testing::Test {
 protected:
  ScsiTransport() : state(std::make_shared<FakeStorageState>()) {}

  std::unique_ptr<CKtScsi_Nt> MakeTransport() {
    return std::make_unique<CKtScsi_Nt>(std::make_unique<FakeStorageSystem>(state),
                                        KtVolumeTarget::ForLetter(u'G'), "CKtScsi_Nt");
  }

  // A transport with its volume open and its physical drive found.
  std::unique_ptr<CKtScsi_Nt> MakeOpenTransport() {
    auto transport = MakeTransport();
    EXPECT_EQ(0, transport->Open());
    EXPECT_EQ(0, transport->FindPhysicalDrive());
    // Drops the calls made by opening and searching, so a test can compare the whole list with
    // what its own operation did.
    state->calls.clear();
    return transport;
  }

  // Keeps the order of the calls. Searching back from position 0 matches at the very start only,
  // so a prefix found later in a call does not count.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    std::copy_if(state->calls.begin(), state->calls.end(), std::back_inserter(found),
                 [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    return found;
  }

  std::shared_ptr<FakeStorageState> state;
};

struct RetryCase {
  const char* name;
  // Lock, Unlock and Dismount share this signature, where true selects the volume and false the
  // physical drive.
  int32_t (CKtScsi_Nt::*operation)(bool);
  bool useVolume;
  // Serves both as the key for the planned failures and as the entry counted in the call list.
  const char* call;
  int failures;  // below 0: every attempt fails
  int32_t expected;
  size_t sleeps;
};

TEST_F(ScsiTransport, RetryLoopsTryTenTimesAndSleepAfterEveryFailure) {
  // The border lies between nine and ten failures: after nine the tenth attempt still succeeds,
  // with nine sleeps, while ten failures use up all attempts and end with a tenth sleep.
  const RetryCase cases[] = {
      {"lock fails always", &CKtScsi_Nt::Lock, true, "Lock volume", -1, kt::kFailedLock, 10},
      {"lock fails twice", &CKtScsi_Nt::Lock, true, "Lock volume", 2, 0, 2},
      {"lock of the drive", &CKtScsi_Nt::Lock, false, "Lock drive", -1, kt::kFailedLock, 10},
      {"lock fails nine times", &CKtScsi_Nt::Lock, false, "Lock drive", 9, 0, 9},
      {"unlock fails always", &CKtScsi_Nt::Unlock, true, "Unlock volume", -1, kt::kFailedUnlock,
       10},
      {"unlock fails once", &CKtScsi_Nt::Unlock, false, "Unlock drive", 1, 0, 1},
      {"dismount fails always", &CKtScsi_Nt::Dismount, true, "Dismount volume", -1,
       kt::kFailedDismount, 10},
      {"dismount of the drive", &CKtScsi_Nt::Dismount, false, "Dismount drive", 10,
       kt::kFailedDismount, 10},
      {"dismount succeeds", &CKtScsi_Nt::Dismount, false, "Dismount drive", 0, 0, 0},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the transport is made, so that calls and sleeps of the case before are not
    // counted.
    state = std::make_shared<FakeStorageState>();
    auto transport = MakeOpenTransport();
    // Planned after opening, so the failures are left for the operation under test.
    state->failures[c.call] = c.failures;
    // unique_ptr has no operator for member pointers, hence the explicit dereference.
    EXPECT_EQ(c.expected, ((*transport).*c.operation)(c.useVolume));
    EXPECT_EQ(std::vector<uint32_t>(c.sleeps, 100), state->sleeps);
    // A success takes one attempt more than there were failures, but ten is the limit: 2 sleeps
    // mean 3 calls, 10 sleeps mean 10 calls and not 11.
    EXPECT_EQ(static_cast<int>(std::min<size_t>(c.sleeps + 1, 10)), state->Count(c.call));
  }
}

TEST_F(ScsiTransport, LockVolumeAndUnlockVolumeWorkOnTheVolume) {
  auto transport = MakeOpenTransport();
  EXPECT_EQ(0, transport->LockVolume());
  EXPECT_EQ(0, transport->UnlockVolume());
  // The whole list is compared, so an extra attempt or a call on the drive would fail the test.
  EXPECT_EQ((std::vector<std::string>{"Lock volume", "Unlock volume"}), state->calls);
}

// The handle is not tested first: an unopened one simply fails every attempt.
TEST_F(ScsiTransport, OperationsOnAnUnopenedHandleFailAfterTheRetries) {
  auto transport = MakeTransport();
  EXPECT_EQ(kt::kFailedUnlock, transport->UnlockVolume());
  EXPECT_EQ(kt::kFailedLock, transport->Lock(false));
  // The fake records a handle that was not opened as "invalid", which shows that the attempts
  // reached the storage system.
  EXPECT_EQ(10, state->Count("Unlock invalid"));
  EXPECT_EQ(10, state->Count("Lock invalid"));
  EXPECT_EQ(20u, state->sleeps.size());
}

TEST_F(ScsiTransport, OpenOpensTheVolumeOnceAndKeepsTheSystemErrorOnFailure) {
  auto transport = MakeTransport();
  EXPECT_EQ(0, transport->Open());
  // The second call finds the volume open and succeeds without opening it again, as the count of 1
  // shows.
  EXPECT_EQ(0, transport->Open());
  EXPECT_EQ(1, state->Count("OpenVolume G"));

  state = std::make_shared<FakeStorageState>();
  state->volumeNumber.reset();
  auto failing = MakeTransport();
  // The returned code only says that there is no handle; the system's own reason stays available
  // through GetSystemError.
  EXPECT_EQ(kt::kInvalidDeviceHandle, failing->Open());
  EXPECT_EQ(2, failing->GetSystemError());
}

TEST_F(ScsiTransport, PhysicalDriveSearchKeepsTheFirstDriveWithTheVolumesNumber) {
  state->volumeNumber = 44;
  // The position is the drive index and the value its device number; an empty entry is a drive
  // that cannot be opened. Drives 4 and 5 both carry the volume's number, and the search must stop
  // at 4.
  state->drives = {10, std::nullopt, 12, 13, 44, 44};
  auto transport = MakeTransport();
  ASSERT_EQ(0, transport->Open());
  EXPECT_EQ(0, transport->FindPhysicalDrive());
  EXPECT_EQ(
      (std::vector<std::string>{"OpenPhysicalDrive 0", "OpenPhysicalDrive 1", "OpenPhysicalDrive 2",
                                "OpenPhysicalDrive 3", "OpenPhysicalDrive 4"}),
      CallsStartingWith("OpenPhysicalDrive"));
  // Drives opened and found not to match are released at once. Drive 1 is missing because it did
  // not open, and drive 4 because it is kept.
  EXPECT_EQ((std::vector<std::string>{"Release drive 0", "Release drive 2", "Release drive 3"}),
            CallsStartingWith("Release"));
  EXPECT_EQ(2, state->openHandles);  // the volume and drive 4
  EXPECT_EQ(0, transport->Lock(false));
  // The drive handle now leads somewhere, so the lock succeeds at its first attempt.
  EXPECT_EQ(1, state->Count("Lock drive"));
}

TEST_F(ScsiTransport, PhysicalDriveSearchGivesUpAfterIndex99) {
  state->volumeNumber = 9;
  // More drives than the search may try, none with number 9, so it ends at its own limit and not
  // for want of drives.
  state->drives.assign(150, 1);
  auto transport = MakeTransport();
  EXPECT_EQ(kt::kFailedLocateScsiDevice,
            transport->FindPhysicalDrive());  // opens the volume itself
  EXPECT_EQ(1, state->Count("OpenVolume G"));
  const auto opened = CallsStartingWith("OpenPhysicalDrive");
  ASSERT_EQ(100u, opened.size());
  EXPECT_EQ("OpenPhysicalDrive 99", opened.back());
  EXPECT_EQ(1, state->openHandles);  // only the volume is left open
  // The drive tried last was released, so the failed search leaves no drive handle and the lock is
  // tried on an invalid one.
  EXPECT_EQ(kt::kFailedLock, transport->Lock(false));
  EXPECT_EQ(10, state->Count("Lock invalid"));
}

TEST_F(ScsiTransport, PhysicalDriveSearchFailsWhenTheVolumeHasNoNumber) {
  // One planned failure is enough, so the number is asked for once and not retried. Without it
  // there is nothing to compare drives with, and none is opened.
  state->failures["GetDeviceNumber volume"] = 1;
  auto transport = MakeTransport();
  ASSERT_EQ(0, transport->Open());
  EXPECT_EQ(kt::kFailedLocateScsiDevice, transport->FindPhysicalDrive());
  EXPECT_TRUE(CallsStartingWith("OpenPhysicalDrive").empty());
}

TEST_F(ScsiTransport, ControlRequestsFailWithIoControlCode) {
  auto transport = MakeOpenTransport();
  KtDiskGeometry geometry;
  KtDriveLayout layout;
  KtDeviceNumber number;
  // Each request fails once. The later GetDriveGeometry succeeds because its failure is used up,
  // which also shows that one call makes one attempt.
  state->failures = {{"GetGeometry drive", 1}, {"GetLayout drive", 1}};
  EXPECT_EQ(kt::kFailedIoControl, transport->GetDriveGeometry(geometry));
  EXPECT_EQ(kt::kFailedIoControl, transport->GetDriveLayout(layout));
  // No failure is planned here; the empty handle alone makes the request fail.
  EXPECT_EQ(kt::kFailedIoControl, transport->GetDeviceNumber(KtStorageHandle(), number));
  EXPECT_EQ(0, transport->GetDriveGeometry(geometry));
  EXPECT_EQ(512u, geometry.bytesPerSector);
}

TEST_F(ScsiTransport, SetDriveLayoutInstallsOneEntryForTheFirstPartition) {
  auto transport = MakeOpenTransport();
  const KtDiskGeometry geometry{64, KtDiskGeometry::kRemovableMedia, 1, 1, 512};
  EXPECT_EQ(0, transport->SetDriveLayout(geometry, 256, 1000));
  // The old layout is deleted before the new one is set.
  EXPECT_EQ((std::vector<std::string>{"DeleteLayout drive", "SetLayout drive"}), state->calls);
  ASSERT_EQ(1u, state->layouts.size());
  const KtDriveLayout& layout = state->layouts[0];
  // All four entries of the table are given, although one partition is described.
  EXPECT_EQ(4u, layout.partitionCount);
  EXPECT_EQ(0u, layout.signature);
  const KtDriveLayout::Entry& first = layout.entries[0];
  // Offsets and lengths are in bytes while the arguments are in blocks: 256 * 512 = 131072, and
  // 1000 blocks become 512000 bytes.
  EXPECT_EQ(131072, first.startingOffset);
  EXPECT_EQ(1000 * 512, first.partitionLength);
  EXPECT_EQ(256u, first.hiddenSectors);
  EXPECT_EQ(1u, first.partitionNumber);
  EXPECT_EQ(0x06, first.partitionType);
  EXPECT_FALSE(first.bootIndicator);
  EXPECT_TRUE(first.recognizedPartition);
  EXPECT_TRUE(first.rewritePartition);
  // The unused entries are empty but still numbered 2 to 4 and marked for rewriting, so what stood
  // in those places before does not survive.
  for (uint32_t i = 1; i < 4; ++i) {
    const KtDriveLayout::Entry& empty = layout.entries[i];
    EXPECT_EQ(0, empty.startingOffset);
    EXPECT_EQ(0, empty.partitionLength);
    EXPECT_EQ(0u, empty.hiddenSectors);
    EXPECT_EQ(i + 1, empty.partitionNumber);
    EXPECT_EQ(0, empty.partitionType);
    EXPECT_FALSE(empty.recognizedPartition);
    EXPECT_TRUE(empty.rewritePartition);
  }
}

TEST_F(ScsiTransport, SetDriveLayoutIgnoresTheDeleteButNotTheSet) {
  auto transport = MakeOpenTransport();
  // This failure is used up by the first call. In the second call the delete works and the set
  // fails, so the error can come from the set alone.
  state->failures["DeleteLayout drive"] = 1;
  EXPECT_EQ(0, transport->SetDriveLayout(state->geometry, 8, 8));
  state->failures["SetLayout drive"] = 1;
  EXPECT_EQ(kt::kFailedIoControl, transport->SetDriveLayout(state->geometry, 8, 8));
}

struct PortionCase {
  uint32_t blockSize;
  uint32_t count;
  uint32_t first;
  // Each entry gives the byte offset and then the byte length.
  std::vector<std::string> writes;
};

// Writes go out in portions of 1024 blocks and are flushed before the call returns; the
// bytes land where they belong.
TEST_F(ScsiTransport, WritesGoOutInPortionsOf1024Blocks) {
  // The portion is counted in blocks, so with 4096-byte blocks it is 4194304 bytes. The 2100
  // blocks from block 5 split into 1024, 1024 and 52, at byte offsets 2560, 526848 and 1051136.
  const PortionCase cases[] = {
      {512, 1, 3, {"WriteAt drive 1536 512"}},
      {512, 1024, 0, {"WriteAt drive 0 524288"}},
      {512, 1025, 0, {"WriteAt drive 0 524288", "WriteAt drive 524288 512"}},
      {512,
       2100,
       5,
       {"WriteAt drive 2560 524288", "WriteAt drive 526848 524288", "WriteAt drive 1051136 26624"}},
      {4096, 1030, 2, {"WriteAt drive 8192 4194304", "WriteAt drive 4202496 24576"}},
  };
  for (const PortionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " blocks of " << c.blockSize);
    state = std::make_shared<FakeStorageState>();
    state->medium.assign(static_cast<size_t>(c.blockSize) * 4096, 0);
    // The geometry must grow with the medium, since requests are checked against it: 4096 blocks
    // hold the longest case, which ends at block 2105.
    state->geometry = KtDiskGeometry{4096, KtDiskGeometry::kRemovableMedia, 1, 1, c.blockSize};
    auto transport = MakeOpenTransport();
    CKtByteArray data(c.count * c.blockSize);
    for (uint32_t i = 0; i < data.GetSize(); ++i) {
      // i * 7 repeats from block to block; adding i / 512 makes neighbouring blocks differ, so
      // swapped or shifted portions are noticed.
      data.SetAt(i, static_cast<uint8_t>(i * 7 + i / 512));
    }
    EXPECT_EQ(0, transport->WriteBlocks(data, c.count, c.first, c.blockSize));
    EXPECT_EQ(c.writes, CallsStartingWith("WriteAt"));
    // One flush after the last portion; success is reported only when it has worked.
    EXPECT_EQ("Flush drive", state->calls.back());
    const auto at = state->medium.begin() + static_cast<std::ptrdiff_t>(c.first) * c.blockSize;
    EXPECT_TRUE(std::equal(data.Data(), data.Data() + data.GetSize(), at));
    // Nothing before the first block may change. With first at 0 the range is empty and the check
    // holds by itself.
    EXPECT_TRUE(std::all_of(state->medium.begin(), at, [](uint8_t b) { return b == 0; }));
  }
}

TEST_F(ScsiTransport, AFailedPortionStopsTheWriteAndLeavesEarlierPortionsWritten) {
  // The fake's usual drive has 64 blocks, so medium and geometry are both enlarged, or 3000 blocks
  // would be refused before the first portion.
  state->medium.assign(4096 * 512, 0);
  state->geometry.cylinders = 4096;
  auto transport = MakeOpenTransport();
  CKtByteArray data(3000 * 512);
  data.Fill(0x5A);
  // The key names offset and length, so the second portion alone fails. The remaining 952 blocks
  // must then not be tried.
  state->failures["WriteAt drive 524288 524288"] = 1;
  EXPECT_EQ(kt::kFailedWriteSector, transport->WriteBlocks(data, 3000, 0, 512));
  EXPECT_EQ(2u, CallsStartingWith("WriteAt").size());
  EXPECT_EQ(0, state->Count("Flush drive"));
  // Byte 524287 is the last of the first portion, and the next byte belongs to the one that
  // failed.
  EXPECT_EQ(0x5A, state->medium[524287]);
  EXPECT_EQ(0, state->medium[524288]);
}

TEST_F(ScsiTransport, AFailedFlushFailsTheWrite) {
  auto transport = MakeOpenTransport();
  CKtByteArray data(512);
  // The data was handed over, but without the flush it may not be on the card, so the caller gets
  // the same code as for a failed write.
  state->failures["Flush drive"] = 1;
  EXPECT_EQ(kt::kFailedWriteSector, transport->WriteBlocks(data, 1, 0, 512));
}

TEST_F(ScsiTransport, AReadIsOneRequestAndAFailedOneLeavesTheArrayAsItWas) {
  for (uint32_t i = 0; i < state->medium.size(); ++i) {
    // Fills each block with its own number, so data taken from a wrong block would differ.
    state->medium[i] = static_cast<uint8_t>(i / 512);
  }
  auto transport = MakeOpenTransport();
  CKtByteArray data(3 * 512);
  EXPECT_EQ(0, transport->ReadBlocks(data, 3, 10, 512));
  // Three blocks from block 10 are 1536 bytes at offset 5120.
  EXPECT_EQ((std::vector<std::string>{"ReadAt drive 5120 1536"}), CallsStartingWith("ReadAt"));
  EXPECT_TRUE(
      std::equal(state->medium.begin() + 5120, state->medium.begin() + 5120 + 1536, data.Data()));

  CKtByteArray untouched(512);
  untouched.Fill(0xEE);
  // The fake spoils the buffer of a failing read, so the array keeps its 0xEE bytes only if the
  // transport does not let a failed read show in it.
  state->scribbleOnFailedReads = true;
  state->failures["ReadAt drive 0 512"] = 1;
  EXPECT_EQ(kt::kFailedReadSector, transport->ReadBlocks(untouched, 1, 0, 512));
  EXPECT_TRUE(
      std::all_of(untouched.Data(), untouched.Data() + 512, [](uint8_t b) { return b == 0xEE; }));
}

struct BoundsCase {
  const char* name;
  uint32_t first;
  uint32_t count;
  bool fits;
};

// Every request is checked against the drive's blocks before any byte moves, so nothing is
// ever written beyond the card (or appended to an image file).
TEST_F(ScsiTransport, RequestsOutsideTheDriveFailBeforeAnyByteMoves) {
  // A request fits when first + count is at most 64. Zero blocks at 64 therefore fit, while 60 + 5
  // = 65 does not. In the last case the sum needs more than 32 bits and must not be judged by a
  // wrapped value.
  const BoundsCase cases[] = {
      {"last block", 63, 1, true},
      {"whole drive", 0, 64, true},
      {"nothing at the end", 64, 0, true},
      {"one past the end", 64, 1, false},
      {"runs over the end", 60, 5, false},
      {"larger than the drive", 0, 65, false},
      {"far beyond", 0xFFFFFFFF, 0xFFFFFFFF, false},
  };
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(c.name);
    state = std::make_shared<FakeStorageState>();
    auto transport = MakeOpenTransport();
    // A request that must be refused gets a single block, whatever its count, because its buffer
    // may not be touched; the last case would otherwise ask for about two terabytes.
    std::vector<uint8_t> buffer(c.count <= 64 ? c.count * 512u : 512u);
    EXPECT_EQ(c.fits ? 0 : kt::kFailedWriteSector,
              transport->WriteFrom(buffer.data(), c.count, c.first, 512));
    EXPECT_EQ(c.fits ? 0 : kt::kFailedReadSector,
              transport->ReadInto(buffer.data(), c.count, c.first, 512));
    if (!c.fits) {
      EXPECT_TRUE(CallsStartingWith("WriteAt").empty());
      EXPECT_TRUE(CallsStartingWith("ReadAt").empty());
    }
    // Writing must not have made the medium longer, in the cases that fit as well as in those
    // refused.
    EXPECT_EQ(64u * 512, state->medium.size());
  }
}

// The drive's blocks are cylinders x tracks x sectors; blocks the medium has beyond them are
// never touched.
TEST_F(ScsiTransport, TheDriveEndsAtTheGeometrysLastBlock) {
  state->medium.assign(1000 * 512, 0);
  // 3 * 4 * 5 = 60 blocks, so 59 is the last address. The medium does have a block 60, so the
  // refusal can come from the geometry alone.
  state->geometry = KtDiskGeometry{3, KtDiskGeometry::kFixedMedia, 4, 5, 512};  // 60 blocks
  auto transport = MakeOpenTransport();
  std::vector<uint8_t> block(512);
  EXPECT_EQ(0, transport->WriteFrom(block.data(), 1, 59, 512));
  EXPECT_EQ(kt::kFailedWriteSector, transport->WriteFrom(block.data(), 1, 60, 512));
}

TEST_F(ScsiTransport, ByteArraysShorterThanTheRequestAreRefused) {
  auto transport = MakeOpenTransport();
  // One byte short of two blocks, 1023 instead of 1024.
  CKtByteArray shortArray(2 * 512 - 1);
  EXPECT_EQ(kt::kFailedWriteSector, transport->WriteBlocks(shortArray, 2, 0, 512));
  EXPECT_EQ(kt::kFailedReadSector, transport->ReadBlocks(shortArray, 2, 0, 512));
  // The length is checked before the storage system is asked for anything, the geometry included.
  EXPECT_TRUE(state->calls.empty());
}

TEST_F(ScsiTransport, CloseAndDestructionReleaseBothHandles) {
  {
    auto transport = MakeOpenTransport();
    EXPECT_EQ(2, state->openHandles);
    EXPECT_EQ(0, transport->Close());
    // The volume is released before the drive, and each handle once.
    EXPECT_EQ((std::vector<std::string>{"Release volume", "Release drive 0"}), state->calls);
    // Closing again is allowed and succeeds with nothing left to release.
    EXPECT_EQ(0, transport->Close());
    EXPECT_EQ(0, state->openHandles);
  }
  state = std::make_shared<FakeStorageState>();
  // Destroyed without a Close, so the handles must be released by the transport's own destruction.
  MakeOpenTransport().reset();
  EXPECT_EQ(0, state->openHandles);
}

}  // namespace
