// What the block device does to keep the user's own system safe, above a fake storage system:
// a card opened for looking only is neither locked, dismounted nor written, and a disk the
// running system lives on is refused before anything is locked, dismounted or written.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CKtDevicePath.h"
#include "CKtDriveLetter.h"
#include "CKtNTScsiBlockDevice.h"
#include "CodeOf.h"
#include "FakeStorageSystem.h"
#include "KtErrorCodes.h"
#include "kt_error.h"

namespace {

bool Changes(const std::string& call) {
  for (const char* prefix :
       {"Lock", "Unlock", "Dismount", "DeleteLayout", "SetLayout", "WriteAt", "Flush"}) {
    if (call.rfind(prefix, 0) == 0) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> ChangingCalls(const FakeStorageState& state) {
  std::vector<std::string> changing;
  std::copy_if(state.calls.begin(), state.calls.end(), std::back_inserter(changing), Changes);
  return changing;
}

class DeviceSafety : public testing::Test {
 protected:
  DeviceSafety() : state(std::make_shared<FakeStorageState>()), letter('G') {}

  std::unique_ptr<CKtNTScsiBlockDevice> MakeDevice(CKtDeviceReference* reference = nullptr) {
    return std::make_unique<CKtNTScsiBlockDevice>(reference ? reference : &letter,
                                                  FakeStorageSystem::Factory(state));
  }

  std::shared_ptr<FakeStorageState> state;
  CKtDriveLetter letter;
};

TEST_F(DeviceSafety, ReadOnlyOpenLocksAndDismountsNothing) {
  state->medium[512 * 3] = 0x77;
  auto device = MakeDevice();
  device->OpenDrive(KtOpenMode::kReadOnly);
  EXPECT_EQ(
      (std::vector<std::string>{"OpenVolume G read-only", "GetDeviceNumber volume", "DiskUses",
                                "GetDeviceNumber volume", "OpenPhysicalDrive 0 read-only",
                                "GetDeviceNumber drive", "GetGeometry drive", "IsRemovable drive"}),
      state->calls);
  EXPECT_EQ(64u, device->GetBlockCount());
  uint8_t block[512];
  device->ReadBlock(3, block);
  EXPECT_EQ(0x77, block[0]);

  // Every way of changing the card is refused before it reaches the system.
  const std::vector<uint8_t> before = state->medium;
  EXPECT_THROW(device->WriteBlock(3, block), kt_error);
  CKtByteArray blocks(8 * 512);
  EXPECT_THROW(device->WriteBlocks(0, 8, blocks), kt_error);
  EXPECT_THROW(device->UpdateDriveLayout(8, 16), kt_error);
  device->DismountVolume();
  testing::internal::CaptureStdout();
  device->Close();
  EXPECT_EQ("", testing::internal::GetCapturedStdout());  // nothing to unlock, no warning
  EXPECT_EQ(before, state->medium);
  EXPECT_EQ(std::vector<std::string>{}, ChangingCalls(*state));
  EXPECT_TRUE(state->layouts.empty());
  EXPECT_EQ(0, state->openHandles);
}

// The system's uses of the card's disk (device number 7) and of another disk (8). A use marked
// as the system's refuses the card in either mode, with the line that names it; any other use
// leaves it a card.
TEST_F(DeviceSafety, TheSystemsOwnDiskIsRefusedBeforeAnythingIsTouched) {
  CKtDevicePath path("/dev/sdb");
  const struct {
    const char* name;
    CKtDeviceReference* reference;
    std::vector<KtDiskUse> uses;
    std::string refusal;
  } cases[] = {
      {"boot partition",
       &path,
       {{7, KtDiskUse::Kind::kMount, "/dev/sdb1", "/boot", true}},
       "/dev/sdb holds the running system's /boot (/dev/sdb1): it is not a card"},
      {"root through a logical volume, after a mounted card partition",
       &path,
       {{7, KtDiskUse::Kind::kMount, "/dev/sdb2", "/media/card", false},
        {7, KtDiskUse::Kind::kMount, "/dev/mapper/vg-root", "/", true}},
       "/dev/sdb holds the running system's / (/dev/mapper/vg-root): it is not a card"},
      {"swap area",
       &path,
       {{7, KtDiskUse::Kind::kSwap, "/dev/sdb3", "/dev/sdb3", true}},
       "/dev/sdb holds the running system's swap area /dev/sdb3: it is not a card"},
      {"the Windows volume's disk",
       &letter,
       {{7, KtDiskUse::Kind::kMount, "C:\\", "C:\\", true}},
       "G: holds the running system's C:\\: it is not a card"},
      {"the system on another disk",
       &path,
       {{8, KtDiskUse::Kind::kMount, "/dev/sda1", "/", true}},
       ""},
      {"a card's own mounted file system",
       &path,
       {{7, KtDiskUse::Kind::kMount, "/dev/sdb1", "/mnt", false}},
       ""},
  };
  for (const auto& c : cases) {
    for (const KtOpenMode mode : {KtOpenMode::kWrite, KtOpenMode::kReadOnly}) {
      SCOPED_TRACE(std::string(c.name) + (mode == KtOpenMode::kWrite ? ", writing" : ", looking"));
      state = std::make_shared<FakeStorageState>();
      state->diskUses = c.uses;
      auto device = MakeDevice(c.reference);
      std::string refusal;
      try {
        device->OpenDrive(mode);
      } catch (const kt_error& error) {
        refusal = std::string("kt_error ") + error.what();
      } catch (const std::runtime_error& error) {
        refusal = error.what();
      }
      EXPECT_EQ(c.refusal, refusal);
      if (!c.refusal.empty()) {
        EXPECT_FALSE(device->IsOpen());
        EXPECT_EQ(std::vector<std::string>{}, ChangingCalls(*state));
        EXPECT_EQ(0, state->openHandles);
        testing::internal::CaptureStdout();
        device.reset();
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
      }
    }
  }
}

// A run that writes takes a card: a disk the system describes as removable, hot-pluggable, a
// memory card or image-backed. Any other disk, or one the system describes nothing of, is
// refused as a fixed disk before anything is locked or dismounted, unless the run allows one;
// looking at it is always allowed, and an image file is no disk at all.
TEST_F(DeviceSafety, AFixedDiskIsRefusedForWritingUnlessAllowed) {
  CKtDevicePath path("/dev/sdb");
  const KtDiskTraits fixedAta{"ata", false, false, false, false};
  const struct {
    const char* name;
    std::optional<KtDiskTraits> traits;
    bool imageFile;
    bool refused;
  } cases[] = {
      {"card reader", KtDiskTraits{"usb", true, true, false, false}, false, false},
      {"hot-pluggable disk", KtDiskTraits{"usb", false, true, false, false}, false, false},
      {"SD card slot", KtDiskTraits{"mmc", false, false, true, false}, false, false},
      {"loop device", KtDiskTraits{"loop", false, false, false, true}, false, false},
      {"removable medium on a fixed bus", KtDiskTraits{"ata", true, false, false, false}, false,
       false},
      {"ata disk", fixedAta, false, true},
      {"nothing told", std::nullopt, false, true},
      {"image file", std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    for (const bool allowed : {false, true}) {
      for (const KtOpenMode mode : {KtOpenMode::kWrite, KtOpenMode::kReadOnly}) {
        const bool write = mode == KtOpenMode::kWrite;
        SCOPED_TRACE(std::string(c.name) + (allowed ? ", allowed" : "") +
                     (write ? ", writing" : ", looking"));
        state = std::make_shared<FakeStorageState>();
        state->traits = c.traits;
        state->imageFile = c.imageFile;
        auto device = MakeDevice(&path);
        device->AllowFixedDisk(allowed);
        const bool refused = c.refused && write && !allowed;
        if (refused) {
          const std::string how = c.traits ? " (" + c.traits->transport + ")" : "";
          EXPECT_EQ("/dev/sdb is a fixed disk" + how +
                        ", not a card: give -allow-fixed to prepare it all the same",
                    RuntimeErrorOf([&] { device->OpenDrive(mode); }));
          EXPECT_FALSE(device->IsOpen());
          EXPECT_EQ(std::vector<std::string>{}, ChangingCalls(*state));
          EXPECT_EQ(0, state->openHandles);
        } else {
          EXPECT_NO_THROW(device->OpenDrive(mode));
          EXPECT_TRUE(device->IsOpen());
        }
      }
    }
  }
}

// -allow-fixed never lifts the refusal of the system's own disk.
TEST_F(DeviceSafety, AllowingFixedDisksLeavesTheSystemDiskRefused) {
  CKtDevicePath path("/dev/sda");
  state->traits = KtDiskTraits{"ata", false, false, false, false};
  state->diskUses = {{7, KtDiskUse::Kind::kMount, "/dev/sda2", "/", true}};
  auto device = MakeDevice(&path);
  device->AllowFixedDisk(true);
  EXPECT_EQ("/dev/sda holds the running system's / (/dev/sda2): it is not a card",
            RuntimeErrorOf([&] { device->OpenDrive(KtOpenMode::kWrite); }));
  EXPECT_EQ(std::vector<std::string>{}, ChangingCalls(*state));
}

// For the report's last line: the file systems mounted from the card, and only those.
TEST_F(DeviceSafety, MountedFileSystemsAreThoseOfTheCardsDisk) {
  state->diskUses = {
      {8, KtDiskUse::Kind::kMount, "/dev/sda1", "/", true},
      {7, KtDiskUse::Kind::kMount, "/dev/sdb1", "/media/a", false},
      {7, KtDiskUse::Kind::kMount, "/dev/sdb2", "/media/b", false},
  };
  auto device = MakeDevice();
  device->OpenDrive(KtOpenMode::kReadOnly);
  const std::vector<KtDiskUse> mounted = device->MountedFileSystems();
  ASSERT_EQ(2u, mounted.size());
  EXPECT_EQ("/dev/sdb1", mounted[0].device);
  EXPECT_EQ("/media/a", mounted[0].place);
  EXPECT_EQ("/media/b", mounted[1].place);
}

}  // namespace
