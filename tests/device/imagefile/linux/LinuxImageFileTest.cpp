// The block device on card image files through the Linux storage system (the tests shared with
// every platform are in ImageFileTest.cpp).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CKtDevicePath.h"
#include "CKtDriveLetter.h"
#include "CKtNTScsiBlockDevice.h"
#include "ImageFileFixture.h"
#include "KtErrorCodes.h"
#include "OpenFailure.h"
#include "RecordingSink.h"
#include "kt_error.h"

namespace {

class LinuxImageFile : public ImageFileFixture {};

TEST_F(LinuxImageFile, SizeCreatesAMissingImageSparse) {
  const std::string path = dir.File("new.img");
  KtCardOpener opener;
  const std::unique_ptr<CKtBlockDevice> card =
      opener.Open(KtCardName(path), 64 * 1024 * 1024, KtCardUse::kWrite);
  EXPECT_EQ(131072u, card->GetBlockCount());
  EXPECT_TRUE(card->IsImageFile());
  struct stat st {};
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(64 * 1024 * 1024, st.st_size);
  EXPECT_LT(st.st_blocks * 512, st.st_size / 16);  // sparse: next to nothing allocated
}

TEST_F(LinuxImageFile, AMissingImageIsRefusedWithTheSystemsReason) {
  const std::string path = dir.File("card.img");
  CKtDevicePath reference(path);
  CKtNTScsiBlockDevice device(&reference);
  EXPECT_EQ("cannot open " + path + ": No such file or directory; -size creates a new image file",
            OpenFailure(device));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LinuxImageFile, ACharacterDeviceIsNeitherDeviceNorImage) {
  CKtDevicePath characterDevice("/dev/null");
  CKtNTScsiBlockDevice nullDevice(&characterDevice);
  EXPECT_EQ("/dev/null is neither a block device nor an image file", OpenFailure(nullDevice));
}

TEST_F(LinuxImageFile, ADriveLetterHasNoVolumeHere) {
  CKtDriveLetter letter('G');
  CKtNTScsiBlockDevice device(&letter);
  EXPECT_EQ("kt_error -24", OpenFailure(device));
}

// A file cut short while the card is open: the read that runs into the missing part fails
// instead of handing back a partial block, and the caller's array keeps what it held, though
// the file still had bytes for the first block and a half.
TEST_F(LinuxImageFile, AReadThatMeetsTheFilesEndFails) {
  const std::string path = MakeImage("card.img", 1024 * 1024);
  CKtDevicePath reference(path);
  CKtNTScsiBlockDevice device(&reference);
  device.OpenDrive();
  CKtByteArray written(2 * 512);
  written.Fill(0x3C);
  device.WriteBlocks(2046, 2, written);
  ASSERT_EQ(0, ::truncate(path.c_str(), 1024 * 1024 - 512 + 100));
  CKtByteArray blocks(2 * 512);
  blocks.Fill(0xEE);
  try {
    device.ReadBlocks(2046, 2, blocks);
    FAIL() << "a short read was taken as done";
  } catch (const kt_error& error) {
    EXPECT_EQ(kt::kFailedReadSector, error.code());
  }
  EXPECT_TRUE(std::all_of(blocks.Data(), blocks.Data() + blocks.GetSize(),
                          [](uint8_t b) { return b == 0xEE; }));
  EXPECT_NO_THROW(device.ReadBlocks(2044, 2, blocks));
}

// While one run holds an image, another cannot take it; once the first closes, it can.
TEST_F(LinuxImageFile, ASecondRunCannotTakeAHeldImage) {
  const std::string path = MakeImage("card.img", 1024 * 1024);
  CKtDevicePath reference(path);
  auto first = std::make_unique<CKtNTScsiBlockDevice>(&reference);
  first->OpenDrive();
  {
    CKtNTScsiBlockDevice second(&reference);
    RecordingSink output;
    second.SetOutput(output);
    EXPECT_EQ("kt_error -31", OpenFailure(second));
    second.Close();
    EXPECT_EQ("Failed to unlock drive, closing anyway!\n", output.warnings);
  }
  first->Close();
  CKtNTScsiBlockDevice third(&reference);
  EXPECT_EQ("", OpenFailure(third));
}

TEST_F(LinuxImageFile, ACardOf2To32BlocksIsRefusedAtOpen) {
  const std::string path = dir.File("huge.img");
  dir.WriteFile("huge.img", {});
  if (::truncate(path.c_str(), static_cast<off_t>(0x20000000000LL)) != 0) {
    GTEST_SKIP() << "the temporary file system holds no sparse file of 2 TiB";
  }
  CKtDevicePath reference(path);
  CKtNTScsiBlockDevice device(&reference);
  EXPECT_EQ("card too large: 2^32 blocks or more are not supported", OpenFailure(device));
}

}  // namespace
