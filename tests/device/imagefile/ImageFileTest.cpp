// Card image files of 512-byte blocks, handled alike on every platform: -size creates a missing
// file (through the card opener, as a run opens its card), refusals in one line, nothing passes
// the file's end, no lock or layout request on a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CKtByteArray.h"
#include "CKtDevicePath.h"
#include "CKtNTScsiBlockDevice.h"
#include "ImageFileFixture.h"
#include "KtErrorCodes.h"
#include "OpenFailure.h"
#include "kt_error.h"

namespace {

class ImageFile : public ImageFileFixture {};

TEST_F(ImageFile, AnImageOpensAs512ByteBlocksWithoutLockOrLayout) {
  CKtDevicePath reference(MakeImage("card.img", 8 * 1024 * 1024));
  CKtNTScsiBlockDevice device(&reference);
  EXPECT_EQ("", OpenFailure(device));
  EXPECT_EQ(512u, device.GetBlockSize());
  EXPECT_EQ(16384u, device.GetBlockCount());
  EXPECT_FALSE(device.IsRemovable());
  EXPECT_NO_THROW(device.UpdateDriveLayout(2048, 4096));  // nothing to tell the system
  EXPECT_NO_THROW(device.DismountVolume());
  device.Close();
}

TEST_F(ImageFile, ImagesThatCannotBeCardsAreRefusedWithOneLine) {
  const std::string path = dir.File("card.img");
  const struct {
    const char* name;
    int64_t existing;  // below 0: no file
    uint64_t size;     // -size, 0 for none
    std::string expected;
  } cases[] = {
      {"other length than -size", 1048576, 2097152,
       "image file " + path + " is 1048576 bytes long, not the 2097152 bytes given with -size"},
      {"same length as -size", 1048576, 1048576, ""},
      {"missing with -size is created", -1, 1048576, ""},
      {"not whole blocks", 1000, 0,
       "image file " + path + " is 1000 bytes long, not a whole number of 512-byte blocks"},
      {"-size not whole blocks", -1, 1000,
       "image file " + path + " is 1000 bytes long, not a whole number of 512-byte blocks"},
      {"-size of 2^32 blocks", -1, 0x20000000000ULL,
       "card too large: 2^32 blocks or more are not supported"},
      // The system's reason is worded by the system (Windows, Wine or the C library); only the
      // frame of the line is ours.
      {"missing without -size", -1, 0, "cannot open " + path + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    if (c.existing >= 0) {
      MakeImage("card.img", static_cast<uint64_t>(c.existing));
    }
    const std::string failure = OpenRefusal(path, c.size);
    if (c.expected.ends_with(": ")) {
      EXPECT_TRUE(failure.starts_with(c.expected)) << failure;
      EXPECT_TRUE(failure.ends_with("; -size creates a new image file")) << failure;
    } else {
      EXPECT_EQ(c.expected, failure);
    }
    if (c.existing >= 0) {
      EXPECT_EQ(static_cast<uint64_t>(c.existing),
                std::filesystem::file_size(path));  // never cut or grown
    } else if (c.expected.empty()) {
      EXPECT_EQ(c.size, std::filesystem::file_size(path));
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
}

TEST_F(ImageFile, ADirectoryIsNeitherDeviceNorImage) {
  CKtDevicePath directory(dir.Path().string());
  CKtNTScsiBlockDevice device(&directory);
  EXPECT_EQ(dir.Path().string() + " is neither a block device nor an image file",
            OpenFailure(device));
  device.Close();
}

TEST_F(ImageFile, BlocksLandInTheFileAndNothingPassesItsEnd) {
  const std::string path = MakeImage("card.img", 4 * 1024 * 1024);
  CKtDevicePath reference(path);
  CKtNTScsiBlockDevice device(&reference);
  device.OpenDrive();
  CKtByteArray data(3000 * 512);
  for (uint32_t i = 0; i < data.GetSize(); ++i) {
    data.SetAt(i, static_cast<uint8_t>(i * 13 + 1));
  }
  device.WriteBlocks(8192 - 3000, 3000, data);

  CKtByteArray back(3000 * 512);
  device.ReadBlocks(8192 - 3000, 3000, back);
  EXPECT_TRUE(back.IsEqual(data));

  CKtByteArray block(512);
  for (const uint32_t first : {8192u, 8193u, 0xFFFFFFFFu}) {
    EXPECT_THROW(device.WriteBlock(first, block), kt_error);
    EXPECT_THROW(device.ReadBlock(first, block), kt_error);
  }
  try {
    device.WriteBlocks(8191, 2, data);
    FAIL() << "a write over the end went through";
  } catch (const kt_error& error) {
    EXPECT_EQ(kt::kFailedWriteSector, error.code());
  }
  device.Close();
  EXPECT_EQ(4u * 1024 * 1024, std::filesystem::file_size(path));

  std::ifstream file(path, std::ios::binary);
  file.seekg((8192 - 3000) * 512);
  std::vector<uint8_t> inFile(3000 * 512);
  file.read(reinterpret_cast<char*>(inFile.data()), static_cast<std::streamsize>(inFile.size()));
  ASSERT_TRUE(file.good());
  EXPECT_TRUE(std::equal(inFile.begin(), inFile.end(), data.Data()));
}

}  // namespace
