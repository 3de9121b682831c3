// The block device on card image files through the Linux storage system.
#ifdef __linux__

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CKtDevicePath.h"
#include "CKtDriveLetter.h"
#include "CKtNTScsiBlockDevice.h"
#include "KtErrorCodes.h"
#include "OpenFailure.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "kt_error.h"

namespace {

// Asks the file system and not the device, so the checks see the length the file really has.
uint64_t LengthOf(const std::string& path) { return std::filesystem::file_size(path); }

// Gives each test a temporary directory of its own, so fixed names such as card.img do not meet
// between tests.
class LinuxImageFile : public testing::Test {
 protected:
  std::string MakeImage(const std::string& name, uint64_t bytes) {
    const std::string path = dir.File(name);
    // The file is created empty and then extended. The added part reads as zeros and takes up next
    // to no storage where the file system supports holes.
    std::filesystem::resize_file(dir.WriteFile(name, {}), bytes);
    return path;
  }

  TempDir dir;
};

TEST_F(LinuxImageFile, AnImageOpensAs512ByteBlocksAndIsNotRemovable) {
  CKtDevicePath reference(MakeImage("card.img", 8 * 1024 * 1024));
  CKtNTScsiBlockDevice device(&reference);
  EXPECT_EQ("", OpenFailure(device));
  EXPECT_EQ(512u, device.GetBlockSize());
  EXPECT_EQ(16384u, device.GetBlockCount());
  EXPECT_FALSE(device.IsRemovable());
  EXPECT_NO_THROW(device.UpdateDriveLayout(2048, 4096));  // nothing to tell the kernel
  EXPECT_NO_THROW(device.DismountVolume());
  device.Close();
}

TEST_F(LinuxImageFile, SizeCreatesAMissingImageSparse) {
  const std::string path = dir.File("new.img");
  // The second argument is the -size value in bytes. 64 MiB divided by 512 gives the 131072 blocks
  // expected below.
  CKtDevicePath reference(path, 64 * 1024 * 1024);
  CKtNTScsiBlockDevice device(&reference);
  EXPECT_EQ("", OpenFailure(device));
  EXPECT_EQ(131072u, device.GetBlockCount());
  struct stat st {};
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(64 * 1024 * 1024, st.st_size);
  // st_blocks counts units of 512 bytes whatever the block size of the file system. The limit is a
  // sixteenth of 64 MiB, so less than 4 MiB may be allocated.
  EXPECT_LT(st.st_blocks * 512, st.st_size / 16);  // sparse: next to nothing allocated
}

// One image to open: the file put there beforehand, the -size given and the whole text of the
// refusal, which is empty when the open must succeed.
struct RefusalCase {
  const char* name;
  int64_t existing;  // below 0: no file
  uint64_t size;     // -size, 0 for none
  std::string expected;
};

// Here the whole line is compared, the system's reason included, because the text for a missing
// file is that of the C library.
TEST_F(LinuxImageFile, ImagesThatCannotBeCardsAreRefusedWithOneLine) {
  const std::string path = dir.File("card.img");
  const RefusalCase cases[] = {
      {"other length than -size", 1048576, 2097152,
       "image file " + path + " is 1048576 bytes long, not the 2097152 bytes given with -size"},
      {"same length as -size", 1048576, 1048576, ""},
      {"not whole blocks", 1000, 0, "image file " + path + " is 1000 bytes long, not a whole number of 512-byte blocks"},
      {"-size not whole blocks", -1, 1000,
       "image file " + path + " is 1000 bytes long, not a whole number of 512-byte blocks"},
      {"-size of 2^32 blocks", -1, 0x20000000000ULL, "card too large: 2^32 blocks or more are not supported"},
      {"missing without -size", -1, 0, "cannot open " + path + ": No such file or directory; -size creates a new image file"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The path is shared by the cases, so each starts without the file of the one before.
    std::filesystem::remove(path);
    if (c.existing >= 0) {
      MakeImage("card.img", static_cast<uint64_t>(c.existing));
    }
    // A reference and a device are made anew for each case, so no size or open state carries over
    // from the last one.
    CKtDevicePath reference(path, c.size);
    CKtNTScsiBlockDevice device(&reference);
    EXPECT_EQ(c.expected, OpenFailure(device));
    if (c.existing >= 0) {
      EXPECT_EQ(static_cast<uint64_t>(c.existing), LengthOf(path));  // never cut or grown
    } else if (!c.expected.empty()) {
      // A refused -size must not leave a new file behind, for instance one of 1000 bytes.
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
}

TEST_F(LinuxImageFile, PathsThatAreNeitherDeviceNorImageAreRefused) {
  CKtDevicePath directory(dir.Path().string());
  CKtNTScsiBlockDevice device(&directory);
  EXPECT_EQ(dir.Path().string() + " is neither a block device nor an image file", OpenFailure(device));
  // /dev/null can be opened without trouble, so the refusal has to come from its type: it is a
  // character device, neither a regular file nor a block device.
  CKtDevicePath characterDevice("/dev/null");
  CKtNTScsiBlockDevice nullDevice(&characterDevice);
  EXPECT_EQ("/dev/null is neither a block device nor an image file", OpenFailure(nullDevice));
}

TEST_F(LinuxImageFile, ADriveLetterHasNoVolumeHere) {
  CKtDriveLetter letter('G');
  CKtNTScsiBlockDevice device(&letter);
  // The failure is a kt_error here, which OpenFailure shows by its number. The refusals with a
  // text of their own come back as that text.
  EXPECT_EQ("kt_error -24", OpenFailure(device));
}

TEST_F(LinuxImageFile, BlocksLandInTheFileAndNothingPassesItsEnd) {
  const std::string path = MakeImage("card.img", 4 * 1024 * 1024);
  CKtDevicePath reference(path);
  CKtNTScsiBlockDevice device(&reference);
  device.OpenDrive();
  CKtByteArray data(3000 * 512);
  for (uint32_t i = 0; i < data.GetSize(); ++i) {
    data.SetAt(i, static_cast<uint8_t>(i * 13 + 1));
  }
  // The write covers blocks 5192 to 8191 and ends with the last block of the 4 MiB image.
  device.WriteBlocks(8192 - 3000, 3000, data);

  CKtByteArray back(3000 * 512);
  device.ReadBlocks(8192 - 3000, 3000, back);
  EXPECT_TRUE(back.IsEqual(data));

  CKtByteArray block(512);
  // The first block past the end, the one after it (8193), and the largest block number, where
  // adding a count in 32 bits would wrap round to the start of the card.
  for (const uint32_t first : {8192u, 8191u + 2u, 0xFFFFFFFFu}) {
    EXPECT_THROW(device.WriteBlock(first, block), kt_error);
    EXPECT_THROW(device.ReadBlock(first, block), kt_error);
  }
  try {
    // The first of the two blocks is still on the card. The request fails as a whole with the
    // write code, and the length check after Close shows that the file did not grow.
    device.WriteBlocks(8191, 2, data);
    FAIL() << "a write over the end went through";
  } catch (const kt_error& error) {
    EXPECT_EQ(kt::kFailedWriteSector, error.code());
  }
  device.Close();
  EXPECT_EQ(4u * 1024 * 1024, LengthOf(path));

  std::vector<uint8_t> file(3000 * 512);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // pread takes the offset with the call, and its result must be the full 1536000 bytes, so a
  // shorter file fails here before the contents are compared.
  EXPECT_EQ(static_cast<ssize_t>(file.size()), ::pread(fd, file.data(), file.size(), (8192 - 3000) * 512));
  ::close(fd);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), data.Data()));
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
  // The image has 2048 blocks, so these are its last two. They hold 0x3C and the array read into
  // holds 0xEE, which makes any byte handed over by the failed read visible.
  device.WriteBlocks(2046, 2, written);
  // The file now ends at byte 1048164. Block 2046 is still whole, and of block 2047 there are 100
  // bytes. The request lies within the size the image had when it was opened, so the shortage
  // shows up in the read itself.
  ASSERT_EQ(0, ::truncate(path.c_str(), 1024 * 1024 - 512 + 100));
  CKtByteArray blocks(2 * 512);
  blocks.Fill(0xEE);
  try {
    device.ReadBlocks(2046, 2, blocks);
    FAIL() << "a short read was taken as done";
  } catch (const kt_error& error) {
    EXPECT_EQ(kt::kFailedReadSector, error.code());
  }
  EXPECT_TRUE(std::all_of(blocks.Data(), blocks.Data() + blocks.GetSize(), [](uint8_t b) { return b == 0xEE; }));
  // Blocks 2044 and 2045 are still complete. Reading them shows that the device remains usable
  // after the failed read.
  EXPECT_NO_THROW(device.ReadBlocks(2044, 2, blocks));
}

// While one run holds an image, another cannot take it; once the first closes, it can.
TEST_F(LinuxImageFile, ASecondRunCannotTakeAHeldImage) {
  const std::string path = MakeImage("card.img", 1024 * 1024);
  CKtDevicePath reference(path);
  auto first = std::make_unique<CKtNTScsiBlockDevice>(&reference);
  first->OpenDrive();
  {
    // A second device on the same path within one process is enough to meet the hold, so no second
    // process is needed.
    CKtNTScsiBlockDevice second(&reference);
    RecordingSink output;
    EXPECT_EQ("kt_error -31", OpenFailure(second));
    // The second device never got the lock, so its unlock fails and Close reports that, yet it
    // still goes through without an exception.
    second.Close();
    EXPECT_EQ("Failed to unlock drive, closing anyway!\n", output.warnings);
  }
  // The first device is closed but not destroyed, which shows that Close itself gives the image up
  // for the third.
  first->Close();
  CKtNTScsiBlockDevice third(&reference);
  EXPECT_EQ("", OpenFailure(third));
}

TEST_F(LinuxImageFile, ACardOf2To32BlocksIsRefusedAtOpen) {
  const std::string path = dir.File("huge.img");
  // truncate does not create files, so an empty one has to be there to be extended.
  dir.WriteFile("huge.img", {});
  // 0x20000000000 bytes are 2^32 blocks of 512, one more than is supported. A file system that
  // cannot hold such a length makes the call fail, and the test is then skipped.
  if (::truncate(path.c_str(), static_cast<off_t>(0x20000000000LL)) != 0) {
    GTEST_SKIP() << "the temporary file system holds no sparse file of 2 TiB";
  }
  // No -size is given, so the refusal rests on the length of the existing file alone.
  CKtDevicePath reference(path);
  CKtNTScsiBlockDevice device(&reference);
  EXPECT_EQ("card too large: 2^32 blocks or more are not supported", OpenFailure(device));
}

}  // namespace

#endif  // __linux__
