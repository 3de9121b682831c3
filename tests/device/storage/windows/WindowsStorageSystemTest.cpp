// The storage system on Windows: the names it opens, the device numbers it accepts, the layout
// it hands to the storage stack, and real transfers on a drive letter. Under Wine the letter
// is a device backed by an image file (set up by the test runner); elsewhere the transfer
// test is skipped unless CARDPREP_TEST_CARD_LETTER names a card that may be overwritten.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CKtScsi_Nt.h"
#include "FakeStorageSystem.h"
#include "KtWindowsDriveLayout.h"
#include "KtWindowsPaths.h"
#include "KtWindowsStorageSystem.h"

namespace {

TEST(WindowsPaths, PhysicalDrivePathsAreKnownAnythingElseIsAnImage) {
  const struct {
    const char* path;
    std::optional<uint32_t> index;
  } cases[] = {
      {R"(\\.\PhysicalDrive2)", 2u},
      {R"(\\.\physicaldrive10)", 10u},
      {"//./PHYSICALDRIVE0", 0u},
      {R"(\\.\PhysicalDrive999)", 999u},
      {R"(\\.\PhysicalDrive1000)", std::nullopt},
      {R"(\\.\PhysicalDrive)", std::nullopt},
      {R"(\\.\PhysicalDrive1x)", std::nullopt},
      {R"(\\.\PhysicalDrive-1)", std::nullopt},
      {R"(\\?\PhysicalDrive1)", std::nullopt},
      {R"(\\.\G:)", std::nullopt},
      {R"(C:\cards\PhysicalDrive1)", std::nullopt},
      {"./card.img", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.index, kt::windows::PhysicalDriveIndex(c.path));
  }
  EXPECT_EQ(L"\\\\.\\g:", kt::windows::VolumePath(u'g'));  // the letter as given
  EXPECT_EQ(L"\\\\.\\PhysicalDrive4", kt::windows::PhysicalDrivePath(4));
}

// Device numbers are unique only within a device type: a CD drive's volume and the first
// physical drive may both be number 0. Only disks take part in the search.
TEST(WindowsStorageSystem, OnlyDisksHaveADeviceNumber) {
  const struct {
    DEVICE_TYPE type;
    bool accepted;
  } cases[] = {
      {FILE_DEVICE_DISK, true},
      {FILE_DEVICE_CD_ROM, false},
      {FILE_DEVICE_DVD, false},
      {FILE_DEVICE_VIRTUAL_DISK, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    STORAGE_DEVICE_NUMBER reported{c.type, 0, 1};
    KtDeviceNumber number;
    ASSERT_EQ(c.accepted, KtWindowsStorageSystem::DiskNumber(reported, number));
    if (c.accepted) {
      EXPECT_EQ(0u, number.deviceNumber);
      EXPECT_EQ(1u, number.partitionNumber);
      EXPECT_EQ(KtDeviceNumber::kDiskDevice, number.deviceType);
    }
  }
}

// A storage device descriptor as the stack returns it: the fixed part, then the texts its
// offsets point at. A text runs to its NUL or to the end of what was returned, never beyond.
TEST(WindowsStorageSystem, TheDescriptorsTextsAreReadWithinWhatWasReturned) {
  std::vector<uint8_t> bytes(sizeof(STORAGE_DEVICE_DESCRIPTOR), 0);
  const auto put = [&bytes](const std::string& text, bool terminated) {
    const auto offset = static_cast<DWORD>(bytes.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    if (terminated) {
      bytes.push_back(0);
    }
    return offset;
  };
  STORAGE_DEVICE_DESCRIPTOR fixed{};
  fixed.VendorIdOffset = put("Generic-", true);
  fixed.ProductIdOffset = put("SD/MMC          ", true);
  fixed.ProductRevisionOffset = put("1.0", false);  // cut off by the end of the reply
  std::memcpy(bytes.data(), &fixed, sizeof fixed);
  KtStorageDescriptor descriptor;
  ASSERT_TRUE(KtWindowsStorageSystem::ParseDescriptor(bytes.data(), bytes.size(), descriptor));
  EXPECT_EQ("Generic-", descriptor.vendor);
  EXPECT_EQ("SD/MMC          ", descriptor.product);
  EXPECT_EQ("1.0", descriptor.revision);

  fixed.VendorIdOffset = 0;                                        // none told
  fixed.ProductIdOffset = static_cast<DWORD>(bytes.size() + 100);  // past the reply
  std::memcpy(bytes.data(), &fixed, sizeof fixed);
  ASSERT_TRUE(KtWindowsStorageSystem::ParseDescriptor(bytes.data(), bytes.size(), descriptor));
  EXPECT_EQ("", descriptor.vendor);
  EXPECT_EQ("", descriptor.product);
  EXPECT_FALSE(KtWindowsStorageSystem::ParseDescriptor(bytes.data(), sizeof fixed - 1, descriptor));
}

// How a disk is attached, from the descriptor's bus type and removable-media flag: a card is
// on a hot-plug bus, in a memory card slot, image-backed or has a removable medium.
TEST(WindowsStorageSystem, TheBusTypeTellsACardFromAFixedDisk) {
  const struct {
    STORAGE_BUS_TYPE bus;
    bool removableMedia;
    const char* transport;
    bool cardLike;
  } cases[] = {
      {BusTypeUsb, false, "usb", true},
      {BusType1394, false, "firewire", true},
      {BusTypeSd, false, "sd", true},
      {BusTypeMmc, false, "mmc", true},
      {BusTypeFileBackedVirtual, false, "virtual disk file", true},
      {BusTypeSata, false, "sata", false},
      {BusTypeAta, true, "ata", true},
      {BusTypeNvme, false, "nvme", false},
      {BusTypeScsi, false, "scsi", false},
      {BusTypeUnknown, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.transport);
    const KtDiskTraits traits = KtWindowsStorageSystem::TraitsOf(c.bus, c.removableMedia);
    EXPECT_EQ(c.transport, traits.transport);
    EXPECT_EQ(c.removableMedia, traits.removable);
    EXPECT_EQ(c.cardLike, traits.IsCardLike());
  }

  std::vector<uint8_t> bytes(sizeof(STORAGE_DEVICE_DESCRIPTOR), 0);
  STORAGE_DEVICE_DESCRIPTOR fixed{};
  fixed.BusType = BusTypeUsb;
  fixed.RemovableMedia = TRUE;
  fixed.SerialNumberOffset = static_cast<DWORD>(bytes.size());
  const std::string serial = "000000000819";
  bytes.insert(bytes.end(), serial.begin(), serial.end());
  bytes.push_back(0);
  std::memcpy(bytes.data(), &fixed, sizeof fixed);
  KtStorageDescriptor descriptor;
  KtDiskTraits traits;
  std::string read;
  ASSERT_TRUE(KtWindowsStorageSystem::ParseDeviceFacts(bytes.data(), bytes.size(), descriptor,
                                                       traits, read));
  EXPECT_EQ("usb", traits.transport);
  EXPECT_TRUE(traits.removable);
  EXPECT_EQ(serial, read);
  EXPECT_FALSE(KtWindowsStorageSystem::ParseDeviceFacts(bytes.data(), sizeof fixed - 1, descriptor,
                                                        traits, read));
}

uint64_t Field(const uint8_t* bytes, size_t offset, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    value |= static_cast<uint64_t>(bytes[offset + i]) << (8 * i);
  }
  return value;
}

// The layout the transport installs before the MBR, as the storage stack receives it.
TEST(WindowsStorageSystem, DriveLayoutGoesOutAs136BytesOfFourEntries) {
  auto state = std::make_shared<FakeStorageState>();
  CKtScsi_Nt transport(std::make_unique<FakeStorageSystem>(state), KtVolumeTarget::ForLetter(u'G'),
                       "CKtScsi_Nt");
  ASSERT_EQ(0, transport.Open());
  ASSERT_EQ(0, transport.FindPhysicalDrive());
  ASSERT_EQ(0, transport.SetDriveLayout(
                   KtDiskGeometry{64, KtDiskGeometry::kRemovableMedia, 1, 1, 512}, 256, 1000));
  ASSERT_EQ(1u, state->layouts.size());

  const KtWindowsDriveLayout packed = KtWindowsDriveLayout::From(state->layouts.back());
  uint8_t bytes[136];
  std::memcpy(bytes, &packed, sizeof bytes);
  EXPECT_EQ(4u, Field(bytes, 0, 4));        // PartitionCount
  EXPECT_EQ(0u, Field(bytes, 4, 4));        // Signature
  EXPECT_EQ(131072u, Field(bytes, 8, 8));   // StartingOffset
  EXPECT_EQ(512000u, Field(bytes, 16, 8));  // PartitionLength
  EXPECT_EQ(256u, Field(bytes, 24, 4));     // HiddenSectors
  EXPECT_EQ(1u, Field(bytes, 28, 4));       // PartitionNumber
  EXPECT_EQ(0x06u, bytes[32]);              // PartitionType
  EXPECT_EQ(0u, bytes[33]);                 // BootIndicator
  EXPECT_EQ(1u, bytes[34]);                 // RecognizedPartition
  EXPECT_EQ(1u, bytes[35]);                 // RewritePartition
  for (size_t entry = 1; entry < 4; ++entry) {
    SCOPED_TRACE(entry);
    const size_t at = 8 + entry * 32;
    EXPECT_EQ(0u, Field(bytes, at, 8));
    EXPECT_EQ(0u, Field(bytes, at + 8, 8));
    EXPECT_EQ(0u, Field(bytes, at + 16, 4));
    EXPECT_EQ(entry + 1, Field(bytes, at + 20, 4));
    EXPECT_EQ(0u, bytes[at + 24]);
    EXPECT_EQ(0u, bytes[at + 26]);
    EXPECT_EQ(1u, bytes[at + 27]);
  }

  // Read back, a report with fewer entries than four leaves the rest empty but numbered.
  const KtDriveLayout one = KtWindowsDriveLayout::ToLayout(bytes, 8 + 32);
  EXPECT_EQ(131072, one.entries[0].startingOffset);
  EXPECT_EQ(0x06u, one.entries[0].partitionType);
  EXPECT_EQ(0, one.entries[1].startingOffset);
  EXPECT_EQ(2u, one.entries[1].partitionNumber);
  EXPECT_EQ(4u, one.entries[3].partitionNumber);
}

std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    data[i] = static_cast<uint8_t>(i * 7 + seed + i / 4096);
  }
  return data;
}

// Raw transfers on a drive letter: positions beyond 4 GiB (the high half of the position),
// ranges of more than one piece, and the bytes land where the image file says.
TEST(WindowsStorageSystem, TransfersOnADriveLetterLandAtTheirPosition) {
  const char* letter = std::getenv("CARDPREP_TEST_CARD_LETTER");
  const char* image = std::getenv("CARDPREP_TEST_CARD_IMAGE");
  if (letter == nullptr || letter[0] == '\0') {
    GTEST_SKIP() << "no card to overwrite (CARDPREP_TEST_CARD_LETTER)";
  }
  KtWindowsStorageSystem system;
  KtStorageHandle volume =
      system.OpenVolume(KtVolumeTarget::ForLetter(static_cast<char16_t>(letter[0])));
  ASSERT_TRUE(volume.IsValid()) << "error " << system.LastError();

  const struct {
    uint64_t offset;
    size_t bytes;
  } cases[] = {
      {0, 512},
      {512 * 7, KtWindowsStorageSystem::kPieceBytes + 3 * 512},  // two pieces
      {(4ull << 30) - 512, 2048},                                // across 4 GiB
      {(4ull << 30) + 512 * 9, 4096},                            // above 4 GiB
  };
  uint8_t seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const std::vector<uint8_t> data = Pattern(c.bytes, seed++);
    ASSERT_TRUE(system.WriteAt(volume, c.offset, data.data(), data.size())) << system.LastError();
    ASSERT_TRUE(system.Flush(volume)) << system.LastError();
    std::vector<uint8_t> back(c.bytes);
    ASSERT_TRUE(system.ReadAt(volume, c.offset, back.data(), back.size())) << system.LastError();
    EXPECT_EQ(data, back);
    if (image != nullptr) {
      std::ifstream file(image, std::ios::binary);
      file.seekg(static_cast<std::streamoff>(c.offset));
      std::vector<uint8_t> inFile(c.bytes);
      file.read(reinterpret_cast<char*>(inFile.data()),
                static_cast<std::streamsize>(inFile.size()));
      ASSERT_TRUE(file.good());
      EXPECT_EQ(data, inFile) << "the bytes are not where the position says";
    }
  }
  KtStorageHandle invalid;
  uint8_t block[512] = {};
  EXPECT_FALSE(system.ReadAt(invalid, 0, block, sizeof block));
  EXPECT_FALSE(system.WriteAt(invalid, 0, block, sizeof block));
}

}  // namespace
