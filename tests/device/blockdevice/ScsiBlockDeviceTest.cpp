// The SCSI block device above a fake storage system: the open sequence and its failures,
// Close with the unlock warning, transfers, layout and dismount.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CKtDevicePath.h"
#include "CKtDriveLetter.h"
#include "CKtNTScsiBlockDevice.h"
#include "CodeOf.h"
#include "FakeStorageSystem.h"
#include "KtErrorCodes.h"
#include "RecordingSink.h"
#include "kt_error.h"

namespace {

// Compared whole with the sink's warnings, line end included, so a second copy of the warning or
// an altered word fails the tests.
constexpr char kUnlockLine[] = "Failed to unlock drive, closing anyway!\n";

// The fake storage system of a device records its calls, open handles and layouts in the shared
// state, and takes its failures from there. A test can therefore steer and inspect the fake while
// the device holds it.
class ScsiBlockDevice : public testing::Test {
 protected:
  ScsiBlockDevice() : state(std::make_shared<FakeStorageState>()), letter('G') {}

  // The factory gets the state current at this moment. A test that replaces the state must do so
  // before making its device, or it would inspect an object the device never touches. A null
  // reference selects the fixture's letter, and the caller keeps ownership of a reference it
  // passes.
  std::unique_ptr<CKtNTScsiBlockDevice> MakeDevice(CKtDeviceReference* reference = nullptr) {
    return std::make_unique<CKtNTScsiBlockDevice>(reference ? reference : &letter,
                                                  FakeStorageSystem::Factory(state));
  }

  std::shared_ptr<FakeStorageState> state;
  // The letter is part of the recorded text, as in "OpenVolume G", so expected calls and failure
  // keys depend on it.
  CKtDriveLetter letter;
};

// The whole call list is compared, so an added, missing or reordered step fails. The volume is
// locked and dismounted before the physical drive is searched for, and the drive then gets its own
// lock and dismount.
TEST_F(ScsiBlockDevice, OpenDriveTakesTheCardStepByStep) {
  auto device = MakeDevice();
  device->OpenDrive();
  // Whose disk it is (the system's? a fixed disk?) is asked before anything is locked.
  EXPECT_EQ((std::vector<std::string>{"OpenVolume G", "GetDeviceNumber volume", "DiskUses",
                                      "GetDeviceNumber volume", "DescribeDisk volume",
                                      "Lock volume", "Dismount volume", "GetDeviceNumber volume",
                                      "OpenPhysicalDrive 0", "GetDeviceNumber drive", "Lock drive",
                                      "Dismount drive", "GetGeometry drive", "IsRemovable drive"}),
            state->calls);
  EXPECT_TRUE(device->IsOpen());
}

TEST_F(ScsiBlockDevice, TheTargetFollowsTheReference) {
  CKtDriveLetter lower('g');
  CKtDevicePath path("./card.img", 1048576);
  for (CKtDeviceReference* reference : std::initializer_list<CKtDeviceReference*>{&lower, &path}) {
    state = std::make_shared<FakeStorageState>();
    // The temporary device closes at the end of this statement. Calls made by that close are
    // appended, so the first entry is still the opening. The letter reaches the system in the case
    // it was given, g and not G.
    MakeDevice(reference)->Open();
    EXPECT_EQ(reference == &lower ? "OpenVolume g" : "OpenVolume ./card.img", state->calls.at(0));
  }
}

// Block size and count come from the geometry: cylinders x tracks x sectors, even when the
// medium holds more blocks.
TEST_F(ScsiBlockDevice, SizesComeFromTheGeometry) {
  // 1000 x 16 x 63 gives 1008000 blocks of 2048 bytes. Three factors other than 1 make a factor
  // left out of the product show up.
  state->geometry = KtDiskGeometry{1000, KtDiskGeometry::kFixedMedia, 16, 63, 2048};
  auto device = MakeDevice();
  EXPECT_EQ(0u, device->GetBlockSize());
  EXPECT_EQ(0u, device->GetBlockCount());
  device->OpenDrive();
  EXPECT_EQ(2048u, device->GetBlockSize());
  EXPECT_EQ(1000u * 16 * 63, device->GetBlockCount());
  // Closing keeps the sizes learned at the open; only a device that was never opened reports zero
  // here.
  device->Close();
  EXPECT_EQ(2048u, device->GetBlockSize());
  EXPECT_EQ(1000u * 16 * 63, device->GetBlockCount());
}

TEST_F(ScsiBlockDevice, CardsOf2To32BlocksOrMoreAreRefused) {
  // The first two products are exactly 2^32, once from the cylinders alone and once as 2^28 x 16.
  // The third would overflow a signed 64-bit product, and the fourth has a negative cylinder
  // count. All must be refused before a count is stored.
  const KtDiskGeometry tooLarge[] = {
      {0x100000000LL, KtDiskGeometry::kFixedMedia, 1, 1, 512},
      {0x10000000LL, KtDiskGeometry::kFixedMedia, 16, 1, 512},
      {0x7FFFFFFFFFFFFFFFLL, KtDiskGeometry::kFixedMedia, 255, 63, 512},
      {-1, KtDiskGeometry::kFixedMedia, 1, 1, 512},
  };
  for (const KtDiskGeometry& geometry : tooLarge) {
    state = std::make_shared<FakeStorageState>();
    state->geometry = geometry;
    auto device = MakeDevice();
    EXPECT_EQ("card too large: 2^32 blocks or more are not supported",
              RuntimeErrorOf([&] { device->OpenDrive(); }));
    EXPECT_EQ(0u, device->GetBlockCount());
  }
  state = std::make_shared<FakeStorageState>();
  // One block below the limit, 2^32 - 1 = 4294967295, is the largest count accepted and still fits
  // in 32 bits.
  state->geometry = KtDiskGeometry{0xFFFFFFFFLL, KtDiskGeometry::kFixedMedia, 1, 1, 512};
  auto largest = MakeDevice();
  largest->OpenDrive();
  EXPECT_EQ(0xFFFFFFFFu, largest->GetBlockCount());
}

// The removable flag reports the medium's real state once the drive is open.
TEST_F(ScsiBlockDevice, RemovableReportsTheMedium) {
  for (bool removable : {true, false}) {
    state = std::make_shared<FakeStorageState>();
    state->removable = removable;
    auto device = MakeDevice();
    // Before the open the answer is false even in the round whose medium is removable, because the
    // medium has not been asked yet.
    EXPECT_FALSE(device->IsRemovable());
    device->OpenDrive();
    EXPECT_EQ(removable, device->IsRemovable());
  }
}

// A key in failures is the text of a recorded call. A positive number makes that many calls fail,
// and -1 makes every one fail. The drives list holds the device numbers of the physical drives,
// counted from drive 0.
struct OpenFailureCase {
  const char* name;
  std::map<std::string, int> failures;
  std::vector<std::optional<uint64_t>> drives;
  int32_t expected;
};

// Each step of the open sequence raises its own code, the steps after it are not run, and
// destroying the device afterwards releases every handle without a further exception.
TEST_F(ScsiBlockDevice, EachOpenStepRaisesItsCode) {
  // The volume's number is 7, so {7} lets drive 0 match and {1, 2, 3} leaves the search without a
  // match. One failure is enough for opening the volume and for the geometry, while locks and
  // dismounts fail with -1 so that repeated attempts cannot rescue them.
  const OpenFailureCase cases[] = {
      {"volume cannot be opened", {{"OpenVolume G", 1}}, {7}, kt::kInvalidDeviceHandle},
      {"volume is locked by another", {{"Lock volume", -1}}, {7}, kt::kFailedLock},
      {"volume stays mounted", {{"Dismount volume", -1}}, {7}, kt::kFailedDismount},
      {"no drive has the volume's number", {}, {1, 2, 3}, kt::kFailedLocateScsiDevice},
      {"drive cannot be locked", {{"Lock drive", -1}}, {7}, kt::kFailedLock},
      {"drive stays mounted", {{"Dismount drive", -1}}, {7}, kt::kFailedDismount},
      {"geometry fails", {{"GetGeometry drive", 1}}, {7}, kt::kFailedIoControl},
  };
  for (const OpenFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    state = std::make_shared<FakeStorageState>();
    state->failures = c.failures;
    state->drives = c.drives;
    auto device = MakeDevice();
    EXPECT_EQ(c.expected, CodeOf([&] { device->OpenDrive(); }));
    EXPECT_EQ(0u, device->GetBlockCount());
    // A failed open still counts as open, which is what makes the later destruction run the close
    // and give back the handles already taken.
    EXPECT_TRUE(device->IsOpen());
    // Attached only after the failed open, so the sink holds nothing but what the destruction
    // prints. The device is destroyed while the sink still exists.
    RecordingSink output;
    device->SetOutput(output);
    EXPECT_NO_THROW(device.reset());
    EXPECT_EQ(0, state->openHandles);
    // Unlocking a volume that never opened fails every attempt; the close still goes on.
    EXPECT_EQ(c.expected == kt::kInvalidDeviceHandle ? kUnlockLine : "", output.warnings);
    EXPECT_EQ(output.warnings, output.text);
  }
}

TEST_F(ScsiBlockDevice, CloseWarnsOnceWhenUnlockingFailsAndClosesAnyway) {
  auto device = MakeDevice();
  device->OpenDrive();
  // Set after the open, so that only the close meets the failure. With -1 all ten unlock attempts
  // fail, yet a single warning is expected.
  state->failures["Unlock volume"] = -1;
  RecordingSink output;
  device->SetOutput(output);
  EXPECT_NO_THROW(device->Close());
  EXPECT_EQ(kUnlockLine, output.warnings);
  EXPECT_EQ(output.warnings, output.text);
  EXPECT_EQ(10, state->Count("Unlock volume"));
  EXPECT_FALSE(device->IsOpen());
  EXPECT_EQ(0, state->openHandles);

  // A fresh sink shows that neither a second Close nor the destructor repeats the warning, and the
  // count staying at 10 shows that neither tries to unlock again.
  RecordingSink later;
  device->SetOutput(later);
  device->Close();
  device.reset();
  EXPECT_TRUE(later.Empty());
  EXPECT_EQ(10, state->Count("Unlock volume"));
}

TEST_F(ScsiBlockDevice, CloseOfAnUnopenedDeviceDoesNothing) {
  auto device = MakeDevice();
  RecordingSink output;
  device->SetOutput(output);
  device->Close();
  device.reset();
  EXPECT_TRUE(output.Empty());
  // No call at all is expected, so even the storage system's unlock is skipped when nothing was
  // opened.
  EXPECT_TRUE(state->calls.empty());
}

TEST_F(ScsiBlockDevice, BlocksWrittenAreOnTheMediumAndReadBack) {
  // The medium and the geometry have to grow together: 8192 blocks are 4 MiB, and the transfer
  // below ends before block 5100.
  state->medium.assign(8192 * 512, 0);
  state->geometry.cylinders = 8192;
  auto device = MakeDevice();
  device->OpenDrive();
  CKtByteArray data(5000 * 512);  // split into 1 MiB pieces above, 1024-block portions below
  for (uint32_t i = 0; i < data.GetSize(); ++i) {
    // 251 does not divide the block or piece size, so neighbouring blocks differ: block 1 starts
    // with 512 % 251 = 10, and the second 1 MiB piece starts with 149. A piece written to the
    // wrong place is therefore noticed.
    data.SetAt(i, static_cast<uint8_t>(i % 251));
  }
  device->WriteBlocks(100, 5000, data);
  EXPECT_TRUE(
      std::equal(data.Data(), data.Data() + data.GetSize(), state->medium.begin() + 100 * 512));
  CKtByteArray back(5000 * 512);
  device->ReadBlocks(100, 5000, back);
  EXPECT_TRUE(back.IsEqual(data));
  uint8_t raw[512];
  // Block 101 is the second block written, hence the comparison from byte 512 of the data. This
  // also covers the raw-pointer form.
  device->ReadBlock(101, raw);
  EXPECT_TRUE(std::equal(raw, raw + 512, data.Data() + 512));
}

TEST_F(ScsiBlockDevice, TransferFailuresRaiseTheTransportsCode) {
  auto device = MakeDevice();
  device->OpenDrive();
  CKtByteArray block(512);
  // The default card has blocks 0 to 63, so 64 is the first one past its end.
  EXPECT_EQ(kt::kFailedWriteSector, CodeOf([&] { device->WriteBlock(64, block); }));
  EXPECT_EQ(kt::kFailedReadSector, CodeOf([&] { device->ReadBlock(64, block); }));
  // The key names byte offset and length, so only a one-block write at the start of the drive
  // fails. This time the block is within the card and the error comes from the system.
  state->failures["WriteAt drive 0 512"] = 1;
  EXPECT_EQ(kt::kFailedWriteSector, CodeOf([&] { device->WriteBlock(0, block); }));
}

TEST_F(ScsiBlockDevice, TransfersOnAClosedDeviceAreRefused) {
  auto device = MakeDevice();
  uint8_t block[512] = {};
  // A closed device answers with a runtime error carrying a text, not with one of the transport's
  // codes.
  EXPECT_EQ("device is not open", RuntimeErrorOf([&] { device->ReadBlocks(0, 1, block); }));
  EXPECT_EQ("device is not open", RuntimeErrorOf([&] { device->WriteBlocks(0, 1, block); }));
}

TEST_F(ScsiBlockDevice, UpdateDriveLayoutReplacesTheSystemsLayout) {
  auto device = MakeDevice();
  device->OpenDrive();
  // Drops the calls of the open sequence, leaving just those of the layout update to compare.
  state->calls.clear();
  device->UpdateDriveLayout(2048, 4096);
  EXPECT_EQ((std::vector<std::string>{"DeleteLayout drive", "SetLayout drive"}), state->calls);
  ASSERT_EQ(1u, state->layouts.size());
  // The device takes blocks and the layout holds bytes: start 2048 becomes 1048576, and length
  // 4096 becomes 2097152.
  EXPECT_EQ(2048 * 512, state->layouts[0].entries[0].startingOffset);
  EXPECT_EQ(4096 * 512, state->layouts[0].entries[0].partitionLength);
  state->failures["SetLayout drive"] = 1;
  EXPECT_EQ(kt::kFailedIoControl, CodeOf([&] { device->UpdateDriveLayout(2048, 4096); }));
}

// The drive's geometry is asked for once when the drive is opened; transfers and the layout
// use the one kept, and a drive opened again is asked again.
TEST_F(ScsiBlockDevice, TheGeometryIsAskedForOnceWhenTheDriveIsOpened) {
  auto device = MakeDevice();
  device->OpenDrive();
  EXPECT_EQ(1, state->Count("GetGeometry drive"));
  state->failures["GetGeometry drive"] = -1;  // would fail any later request
  CKtByteArray blocks(4 * 512);
  blocks.Fill(0x6B);
  device->WriteBlocks(8, 4, blocks);
  device->ReadBlocks(8, 4, blocks);
  // Block 63 is the last one. The write below starts one block earlier but would cover 62 to 65,
  // past the end, so the bound must come from the kept geometry.
  device->ReadBlock(63, blocks);
  EXPECT_EQ(kt::kFailedWriteSector,
            CodeOf([&] { device->WriteBlocks(62, 4, blocks); }));  // still bounded
  device->UpdateDriveLayout(2048, 4096);
  EXPECT_EQ(1, state->Count("GetGeometry drive"));

  device->Close();
  // The standing geometry failure has to go first, or the second open would fail at that step.
  state->failures.clear();
  device->OpenDrive();
  EXPECT_EQ(2, state->Count("GetGeometry drive"));
}

// A read that fails part way through, on a system that had already filled part of the buffer,
// leaves the caller's array as it was, in both forms.
TEST_F(ScsiBlockDevice, AFailedReadLeavesTheCallersArrayAsItWas) {
  state->medium.assign(64 * 512, 0x11);
  state->scribbleOnFailedReads = true;
  auto device = MakeDevice();
  device->OpenDrive();
  // Blocks 8 to 11 are bytes 4096 to 6143, so this key matches the one request that both reads
  // below make.
  state->failures["ReadAt drive 4096 2048"] = -1;
  CKtByteArray array(4 * 512);
  // 0xEE differs from the medium's 0x11, so bytes copied from the medium before the failure would
  // be visible.
  array.Fill(0xEE);
  EXPECT_EQ(kt::kFailedReadSector, CodeOf([&] { device->ReadBlocks(8, 4, array); }));
  uint8_t raw[4 * 512];
  std::fill(std::begin(raw), std::end(raw), uint8_t{0xEE});
  EXPECT_EQ(kt::kFailedReadSector, CodeOf([&] { device->ReadBlocks(8, 4, raw); }));
  EXPECT_TRUE(std::all_of(array.Data(), array.Data() + array.GetSize(),
                          [](uint8_t b) { return b == 0xEE; }));
  EXPECT_TRUE(std::all_of(std::begin(raw), std::end(raw), [](uint8_t b) { return b == 0xEE; }));
  // With the failure removed the same read fills the array, which shows that the unchanged bytes
  // above came from the failure and not from a read that never delivers.
  state->failures.clear();
  device->ReadBlocks(8, 4, array);
  EXPECT_TRUE(std::all_of(array.Data(), array.Data() + array.GetSize(),
                          [](uint8_t b) { return b == 0x11; }));
}

TEST_F(ScsiBlockDevice, DismountVolumeIgnoresItsResult) {
  auto device = MakeDevice();
  device->OpenDrive();
  // The open dismounted the volume too; without clearing, its call would be added to the ten
  // attempts counted below.
  state->calls.clear();
  state->failures["Dismount volume"] = -1;
  EXPECT_NO_THROW(device->DismountVolume());
  EXPECT_EQ(10, state->Count("Dismount volume"));
}

// A reference of a kind of its own: the device opens what it names, without knowing the kind.
class CatalogueEntry : public CKtDeviceReference {
 public:
  // The kind is shared with CKtDevicePath, although this class derives only from the base. A
  // device that cast the reference by its kind would go wrong here; it has to rely on
  // GetVolumeTarget.
  Kind GetKind() const override { return Kind::DevicePath; }
  KtVolumeTarget GetVolumeTarget() const override {
    return KtVolumeTarget::ForPath("catalogue/7.img", 512);
  }
};

TEST_F(ScsiBlockDevice, AReferenceOfAnotherKindOpensWhatItNames) {
  CatalogueEntry entry;
  auto device = MakeDevice(&entry);
  device->OpenDrive();
  EXPECT_EQ("OpenVolume catalogue/7.img", state->calls.at(0));
  EXPECT_EQ(64u, device->GetBlockCount());
}

TEST_F(ScsiBlockDevice, TransportCreationFailuresHaveTheirTexts) {
  // The factory succeeds but returns a null pointer, which must end the open with a text before
  // the pointer is used.
  CKtNTScsiBlockDevice noSystem(&letter, [] { return std::unique_ptr<KtStorageSystem>(); });
  EXPECT_EQ("failed to create scsi interface", RuntimeErrorOf([&] { noSystem.OpenDrive(); }));

  state->refusal = "image file ./x.img is 1000 bytes long, not a whole number of 512-byte blocks";
  auto refused = MakeDevice();
  // The refusal reaches the caller word for word, and no storage call is recorded before it.
  EXPECT_EQ(state->refusal, RuntimeErrorOf([&] { refused->OpenDrive(); }));
  EXPECT_TRUE(state->calls.empty());
}

// A transport of another kind than the storage-stack one: it overrides only what it has to,
// and the block device still takes every step through it: the geometry gives the sizes, the
// drive steps and the layout take their defaults, blocks move through byte arrays.
class CommandTransport : public CKtScsi {
 public:
  // Holds a reference to the medium, so the vector must outlive the transport.
  explicit CommandTransport(std::vector<uint8_t>& medium)
      : CKtScsi("CommandTransport"), medium_(medium) {}
  using CKtScsi::ReadBlocks;
  using CKtScsi::WriteBlocks;
  // Zero means success for these steps, as for the storage-stack transport.
  int32_t Open() override { return 0; }
  int32_t LockVolume() override { return 0; }
  int32_t UnlockVolume() override { return 0; }
  int32_t Close() override { return 0; }
  int32_t GetDriveGeometry(KtDiskGeometry& geometry) override {
    ++geometryRequests;
    // One track and one sector make the cylinder count the block count: 16 x 512 bytes give 16.
    geometry = KtDiskGeometry{static_cast<int64_t>(medium_.size() / 512),
                              KtDiskGeometry::kFixedMedia, 1, 1, 512};
    return 0;
  }
  int32_t Initialize() override { return 0; }
  // Fails on purpose: a step of the block device that came to need raw commands would show up as
  // an I/O control error.
  int32_t PassThrough(const CKtByteArray&, uint32_t, bool, CKtByteArray&) override {
    return kt::kFailedIoControl;
  }
  // The count comes before the first block here, the reverse of the block device's order. The
  // caller must keep the range within the medium. The using declarations above keep the base's
  // other overloads visible, which these overrides would otherwise hide.
  int32_t WriteBlocks(const CKtByteArray& data, uint32_t count, uint32_t first,
                      uint32_t blockSize) override {
    std::copy(data.Data(), data.Data() + count * blockSize, medium_.begin() + first * blockSize);
    return 0;
  }
  int32_t ReadBlocks(CKtByteArray& data, uint32_t count, uint32_t first,
                     uint32_t blockSize) override {
    return data.SetBytes(medium_.data() + first * blockSize, count * blockSize, 0);
  }

  int geometryRequests = 0;

 private:
  std::vector<uint8_t>& medium_;
};

class CommandBlockDevice : public CKtNTScsiBlockDevice {
 public:
  CommandBlockDevice(CKtDeviceReference* reference, std::vector<uint8_t>& medium)
      : CKtNTScsiBlockDevice(reference), medium_(medium) {}
  // Replaces the factory the other tests pass in. It has to be called after construction, since a
  // call from the base constructor would not reach this override and medium_ would not be bound
  // yet.
  std::unique_ptr<CKtScsi> CreateTransport() override {
    return std::make_unique<CommandTransport>(medium_);
  }
  // The cast holds because CreateTransport makes no other type. Call it only once the drive is
  // open, when there is a transport to refer to.
  CommandTransport& Commands() const { return static_cast<CommandTransport&>(*Transport()); }

 private:
  std::vector<uint8_t>& medium_;
};

TEST_F(ScsiBlockDevice, AnotherTransportKindTakesTheSameSteps) {
  // Declared before the device, so it is destroyed after it and the transport's reference stays
  // valid through the closing.
  std::vector<uint8_t> medium(16 * 512);
  CommandBlockDevice device(&letter, medium);
  device.OpenDrive();
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(1, device.Commands().geometryRequests);
  EXPECT_EQ(512u, device.GetBlockSize());
  EXPECT_EQ(16u, device.GetBlockCount());
  EXPECT_FALSE(device.IsRemovable());
  // The transport overrides none of these three steps, so the defaults of CKtScsi must report
  // success.
  EXPECT_NO_THROW(device.UpdateDriveLayout(1, 2));
  EXPECT_NO_THROW(device.DismountVolume());
  EXPECT_NO_THROW(device.FlushWrites());

  std::vector<uint8_t> out(2 * 512, 0x33);
  // Blocks 3 and 4 are bytes 1536 to 2559; the two checks look at the first and the last of them.
  device.WriteBlocks(3, 2, out.data());
  EXPECT_EQ(0x33, medium[3 * 512]);
  EXPECT_EQ(0x33, medium[5 * 512 - 1]);
  std::vector<uint8_t> in(512);
  // Reads only the second written block. The buffer starts as zeros, so 0x33 in its last byte
  // proves that the full 512 bytes arrived.
  device.ReadBlocks(4, 1, in.data());
  EXPECT_EQ(0x33, in[511]);
}

}  // namespace
