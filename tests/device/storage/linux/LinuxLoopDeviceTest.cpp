// The block device on real kernel block devices: a sparse card image attached to a loop
// device, with partitions, a mounted ext4 file system and the kernel's partition list.
// Skipped, with the reason, where the kernel offers no loop devices or the tests are not root.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CKtDevicePath.h"
#include "CKtNTScsiBlockDevice.h"
#include "KtErrorCodes.h"
#include "PartitionedLoopDevice.h"
#include "RunTool.h"
#include "SystemFiles.h"
#include "TempDir.h"
#include "kt_error.h"

namespace {

constexpr uint32_t kCardBlocks = PartitionedLoopDevice::kCardBlocks;

using KernelPartition = PartitionedLoopDevice::KernelPartition;

// The card of PartitionedLoopDevice: two partitions the kernel lists and /dev names.
class LinuxLoopDevice : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = PartitionedLoopDevice::Unavailable(); !why.empty()) {
      GTEST_SKIP() << why;
    }
    image = dir.File("card.img");
    card = std::make_unique<PartitionedLoopDevice>(image);
    loop = card->Path();
    name = std::filesystem::path(loop).filename().string();
  }

  void TearDown() override {
    if (!mountPoint.empty() && IsMounted(mountPoint)) {
      ::umount2(mountPoint.c_str(), 0);
    }
  }

  std::vector<KernelPartition> Partitions() const { return card->KernelPartitions(); }

  // An ext4 file system on the first partition, mounted, with a file on it.
  void MountFirstPartition() {
    const CommandResult made = RunTool("mke2fs -q -F -t ext4 " + card->Partition(1));
    ASSERT_EQ(0, made.status) << "mke2fs failed: " << made.output;
    mountPoint = (dir.Path() / "mnt").string();
    std::filesystem::create_directory(mountPoint);
    ASSERT_EQ(0, ::mount(card->Partition(1).c_str(), mountPoint.c_str(), "ext4", 0, nullptr))
        << std::strerror(errno);
    std::ofstream(mountPoint + "/file") << "data";
  }

  TempDir dir;
  std::string image;
  std::unique_ptr<PartitionedLoopDevice> card;
  std::string loop;  // /dev/loopN
  std::string name;  // loopN
  std::string mountPoint;
};

TEST_F(LinuxLoopDevice, OpeningTheDiskUnmountsItAndHoldsItExclusively) {
  MountFirstPartition();
  CKtDevicePath reference(loop);
  CKtNTScsiBlockDevice device(&reference);
  device.OpenDrive();
  EXPECT_FALSE(IsMounted(mountPoint));
  EXPECT_EQ(512u, device.GetBlockSize());
  EXPECT_EQ(kCardBlocks, device.GetBlockCount());
  EXPECT_EQ(FirstLine("/sys/class/block/" + name + "/removable") == "1", device.IsRemovable());

  const int exclusive = ::open(loop.c_str(), O_RDWR | O_EXCL);
  EXPECT_EQ(-1, exclusive);
  EXPECT_EQ(EBUSY, errno);
  const int other = ::open(loop.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_EQ(-1, ::flock(other, LOCK_EX | LOCK_NB));
  EXPECT_EQ(EWOULDBLOCK, errno);

  device.Close();
  EXPECT_EQ(0, ::flock(other, LOCK_EX | LOCK_NB));
  ::close(other);
  const int afterwards = ::open(loop.c_str(), O_RDWR | O_EXCL);
  EXPECT_GE(afterwards, 0);
  ::close(afterwards);
}

// Opened for looking only, a card with a mounted file system stays mounted and usable: no
// lock keeps others out, the kernel's partitions stay, and nothing can be written through it.
TEST_F(LinuxLoopDevice, OpeningForReadingLeavesAMountedCardAsItIs) {
  MountFirstPartition();
  const std::vector<KernelPartition> partitions = Partitions();
  CKtDevicePath reference(loop);
  CKtNTScsiBlockDevice device(&reference);
  device.OpenDrive(KtOpenMode::kReadOnly);
  EXPECT_TRUE(IsMounted(mountPoint));
  EXPECT_EQ(kCardBlocks, device.GetBlockCount());
  const int other = ::open(loop.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_EQ(0, ::flock(other, LOCK_EX | LOCK_NB));
  ::close(other);

  CKtByteArray superBlock(512);
  device.ReadBlock(2048 + 2, superBlock);  // ext4's superblock, 1024 bytes into the partition
  EXPECT_EQ(0x53, superBlock.Data()[56]);  // its magic, 0xEF53
  EXPECT_EQ(0xEF, superBlock.Data()[57]);
  const std::vector<KtDiskUse> mounted = device.MountedFileSystems();
  ASSERT_EQ(1u, mounted.size());
  EXPECT_EQ(loop + "p1", mounted[0].device);
  EXPECT_EQ(mountPoint, mounted[0].place);

  CKtByteArray zeros(512);
  EXPECT_THROW(device.WriteBlock(0, zeros), kt_error);
  EXPECT_THROW(device.UpdateDriveLayout(2048, 8192), kt_error);
  device.Close();
  EXPECT_TRUE(IsMounted(mountPoint));
  EXPECT_EQ(partitions, Partitions());
  std::string text;
  std::getline(std::ifstream(mountPoint + "/file"), text);
  EXPECT_EQ("data", text);
}

TEST_F(LinuxLoopDevice, APartitionNodeLeadsToItsWholeDisk) {
  MountFirstPartition();
  CKtDevicePath reference(loop + "p1");
  CKtNTScsiBlockDevice device(&reference);
  device.OpenDrive();
  EXPECT_FALSE(IsMounted(mountPoint));
  EXPECT_EQ(kCardBlocks, device.GetBlockCount());
}

// A file system in use stays mounted: the open fails after its retries instead of tearing
// the file system away from whoever uses it.
TEST_F(LinuxLoopDevice, ABusyFileSystemIsNotTornAway) {
  MountFirstPartition();
  const int inUse = ::open((mountPoint + "/file").c_str(), O_RDONLY);
  ASSERT_GE(inUse, 0);
  CKtDevicePath reference(loop);
  CKtNTScsiBlockDevice device(&reference);
  try {
    device.OpenDrive();
    ADD_FAILURE() << "a busy card was opened";
  } catch (const kt_error& error) {
    EXPECT_EQ(kt::kFailedDismount, error.code());
  }
  EXPECT_TRUE(IsMounted(mountPoint));
  device.Close();
  ::close(inUse);
}

TEST_F(LinuxLoopDevice, BlocksWrittenThroughTheDeviceAreOnTheImage) {
  CKtDevicePath reference(loop);
  CKtNTScsiBlockDevice device(&reference);
  device.OpenDrive();
  CKtByteArray data(3000 * 512);
  for (uint32_t i = 0; i < data.GetSize(); ++i) {
    data.SetAt(i, static_cast<uint8_t>(i * 31 + i / 4096));
  }
  device.WriteBlocks(5000, 3000, data);
  CKtByteArray back(3000 * 512);
  device.ReadBlocks(5000, 3000, back);
  EXPECT_TRUE(back.IsEqual(data));
  CKtByteArray block(512);
  EXPECT_THROW(device.WriteBlock(kCardBlocks, block), kt_error);
  device.Close();

  std::vector<uint8_t> onImage(data.GetSize());
  const int fd = ::open(image.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(static_cast<ssize_t>(onImage.size()),
            ::pread(fd, onImage.data(), onImage.size(), 5000 * 512));
  ::close(fd);
  EXPECT_TRUE(std::equal(onImage.begin(), onImage.end(), data.Data()));
  EXPECT_EQ(static_cast<uint64_t>(kCardBlocks) * 512, std::filesystem::file_size(image));
}

// A verifying read must see the medium, not what the page cache kept of the write: change the
// blocks behind the device's back (in the backing file) and the read shows the change.
TEST_F(LinuxLoopDevice, ReadsComeFromTheMediumNotFromTheCache) {
  CKtDevicePath reference(loop);
  CKtNTScsiBlockDevice device(&reference);
  device.OpenDrive();
  CKtByteArray written(8 * 512);
  written.Fill(0x11);
  device.WriteBlocks(700, 8, written);

  const std::vector<uint8_t> changed(8 * 512, 0x22);
  const int fd = ::open(image.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(static_cast<ssize_t>(changed.size()),
            ::pwrite(fd, changed.data(), changed.size(), 700 * 512));
  ::fdatasync(fd);
  ::close(fd);

  CKtByteArray read(8 * 512);
  device.ReadBlocks(700, 8, read);
  EXPECT_TRUE(std::equal(changed.begin(), changed.end(), read.Data()));
}

// Before the MBR is written the kernel's partitions are replaced by the one entry; after a run
// that wrote block 0, the kernel's list is the new table at close.
TEST_F(LinuxLoopDevice, TheKernelsPartitionListIsReplacedAndReread) {
  CKtDevicePath reference(loop);
  CKtNTScsiBlockDevice device(&reference);
  device.OpenDrive();
  device.UpdateDriveLayout(2048, 8192);
  EXPECT_EQ((std::vector<KernelPartition>{{1, 2048, 8192}}), Partitions());

  CKtByteArray mbr(512);
  const struct {
    uint32_t start;
    uint32_t count;
    uint8_t type;
  } entries[] = {{2048, 8192, 0x0B}, {10240, 4096, 0x53}, {14336, 2048, 0x83}};
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t at = 446 + 16 * i;
    mbr.SetAt(at + 4, entries[i].type);
    for (uint32_t b = 0; b < 4; ++b) {
      mbr.SetAt(at + 8 + b, static_cast<uint8_t>(entries[i].start >> (8 * b)));
      mbr.SetAt(at + 12 + b, static_cast<uint8_t>(entries[i].count >> (8 * b)));
    }
  }
  mbr.SetAt(510, 0x55);
  mbr.SetAt(511, 0xAA);
  device.WriteBlock(0, mbr);
  device.Close();

  // The kernel lists the new table whether it could read it itself or not (a kernel without
  // an MBR parser finds none, and the entries are added one by one).
  const std::vector<KernelPartition> reread = {{1, 2048, 8192}, {2, 10240, 4096}, {3, 14336, 2048}};
  EXPECT_EQ(reread, Partitions());
}

}  // namespace
