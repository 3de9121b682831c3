// The simulated card the misbehaving-card tests run on: a FUSE file system behind a loop
// device. Plain O_DIRECT reads and writes of /dev/loopN show that each fault reaches the card's
// user as it would from a real card, and that the counters count what reached the card.
// Skipped, with the reason, where the machine offers no FUSE or no loop devices, or not as root.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopDevice.h"
#include "SimulatedCard.h"
#include "SystemFiles.h"
#include "TempDir.h"

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;

// A buffer O_DIRECT accepts, filled with bytes that differ with the seed and the position. Its
// pages lie together in memory where the kernel offers transparent huge pages: the block layer
// then hands the loop device a large transfer as one request (elsewhere that happens only when
// the pages happen to lie together), so a large request reaches the card on every run.
class AlignedBytes {
 public:
  AlignedBytes(std::size_t size, uint32_t seed)
      : size_(size),
        data_(static_cast<uint8_t*>(std::aligned_alloc(kAlignment, RoundUp(size))), &std::free) {
    ::madvise(data_.get(), RoundUp(size), MADV_HUGEPAGE);  // a hint: without huge pages, none
    for (std::size_t i = 0; i < size; ++i) {
      data_.get()[i] = static_cast<uint8_t>((i / 512 * 7 + i + seed * 131) % 251);
    }
  }
  uint8_t* Data() const { return data_.get(); }
  std::size_t Size() const { return size_; }
  // The bytes [offset, offset + count) of the buffer.
  std::vector<uint8_t> Bytes(std::size_t offset, std::size_t count) const {
    return {data_.get() + offset, data_.get() + offset + count};
  }

 private:
  static constexpr std::size_t kAlignment = 2 * 1024 * 1024;  // a huge page
  // aligned_alloc takes only whole multiples of the alignment.
  static std::size_t RoundUp(std::size_t size) {
    return (size + kAlignment - 1) / kAlignment * kAlignment;
  }

  std::size_t size_;
  std::unique_ptr<uint8_t, decltype(&std::free)> data_;
};

// The card's device opened as a card's user opens it: read-write, past the page cache.
class DeviceFile {
 public:
  explicit DeviceFile(const std::string& path, int flags = O_RDWR)
      : fd_(::open(path.c_str(), flags | O_DIRECT | O_CLOEXEC)) {
    if (fd_ < 0) {
      ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
    }
  }
  DeviceFile(const DeviceFile&) = delete;
  DeviceFile& operator=(const DeviceFile&) = delete;
  ~DeviceFile() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int Fd() const { return fd_; }

  // Zero when the whole transfer succeeded, else the errno value (EIO for a short transfer).
  int Write(const AlignedBytes& bytes, uint64_t offset) const {
    return Result(::pwrite(fd_, bytes.Data(), bytes.Size(), static_cast<off_t>(offset)),
                  bytes.Size());
  }
  int Read(AlignedBytes& bytes, uint64_t offset) const {
    return Result(::pread(fd_, bytes.Data(), bytes.Size(), static_cast<off_t>(offset)),
                  bytes.Size());
  }
  // What the card holds at the offset, read past the page cache; empty when the read fails.
  std::vector<uint8_t> ReadBack(uint64_t offset, std::size_t count) const {
    AlignedBytes bytes(count, 0);
    return Read(bytes, offset) == 0 ? bytes.Bytes(0, count) : std::vector<uint8_t>();
  }

 private:
  static int Result(ssize_t done, std::size_t wanted) {
    if (done < 0) {
      return errno;
    }
    return static_cast<std::size_t>(done) == wanted ? 0 : EIO;
  }

  int fd_;
};

std::vector<uint8_t> FileBytes(const std::string& path, uint64_t offset, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<uint8_t> bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  return in ? bytes : std::vector<uint8_t>();
}

// The loop device is attached to the file named (empty when it is free).
std::string BackingFileOf(const std::string& device) {
  return FirstLine("/sys/block/" + std::filesystem::path(device).filename().string() +
                   "/loop/backing_file");
}

// The file of a loop device whose last user closed it, once the kernel let go of it: on a busy
// machine it finishes the detach a moment after the close returned (0.4 s was seen). Waits at
// most 10 s; what the device still holds then.
std::string BackingFileOnceReleased(const std::string& device) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string file = BackingFileOf(device);
  while (!file.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    file = BackingFileOf(device);
  }
  return file;
}

class SimulatedCardTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = SimulatedCard::Unavailable(); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
};

// Programs that open every disk of the machine (a -list run by a test beside this one, udev's
// probe of a disk that appeared) read a few blocks of the card too: the counts allow for that
// much and no more, far less than a pass of the reads below.
constexpr uint64_t kOthersReads = 256 * kKiB;

TEST_F(SimulatedCardTest, EveryTransferReachesTheCardAndIsCounted) {
  SimulatedCardOptions options;
  options.capacity = 16 * kMiB;
  options.readRate = 256 * kMiB;  // the caps hold the rate by sleeping: the bytes stay as they are
  options.writeRate = 256 * kMiB;
  SimulatedCard card(options);
  ASSERT_EQ(16 * kMiB, std::filesystem::file_size(card.CardFile()));
  const AlignedBytes written(1 * kMiB, 1);
  {
    DeviceFile device(card.Device());
    ASSERT_EQ(0, device.Write(written, 3 * kMiB));
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(written.Bytes(0, written.Size()), device.ReadBack(3 * kMiB, written.Size()))
          << "pass " << pass;
    }
  }
  EXPECT_EQ(written.Bytes(0, written.Size()),
            FileBytes(card.BackingFile(), 3 * kMiB, written.Size()));
  SimulatedCardCounters counters = card.Counters();
  EXPECT_EQ(1 * kMiB, counters.bytesWritten);
  EXPECT_GE(counters.bytesRead, 2 * kMiB) << "a read served by a cache proves nothing about a card";
  EXPECT_LE(counters.bytesRead, 2 * kMiB + kOthersReads);
  EXPECT_EQ(0u, counters.failedRequests);
  EXPECT_FALSE(counters.removed);

  card.ResetCounters();
  counters = card.Counters();
  EXPECT_LE(counters.bytesRead, kOthersReads);
  EXPECT_EQ(0u, counters.bytesWritten);
  {
    // A buffered read of the whole device (as a checking tool makes it) reaches the card too.
    std::ifstream in(card.Device(), std::ios::binary);
    std::vector<char> all(16 * kMiB);
    ASSERT_TRUE(in.read(all.data(), static_cast<std::streamsize>(all.size())));
  }
  EXPECT_GE(card.Counters().bytesRead, 16 * kMiB);
  EXPECT_LE(card.Counters().bytesRead, 16 * kMiB + kOthersReads);
}

// Requests that touch a bad range fail whole, reads as well as writes; their neighbours do not.
TEST_F(SimulatedCardTest, BadRangeFailsReadsAndWritesThatTouchIt) {
  SimulatedCardOptions options;
  options.capacity = 8 * kMiB;
  options.badRanges = {{2 * kMiB + 4 * kKiB, 4 * kKiB}, {6 * kMiB, 512}};
  SimulatedCard card(options);
  DeviceFile device(card.Device());

  struct Case {
    const char* what;
    bool write;
    uint64_t offset;
    uint64_t size;
    int error;
  };
  const Case cases[] = {
      {"write over the range", true, 2 * kMiB, 64 * kKiB, EIO},
      {"read over the range", false, 2 * kMiB, 64 * kKiB, EIO},
      {"write of its last block", true, 2 * kMiB + 4 * kKiB + 3584, 512, EIO},
      {"read of a lone bad block", false, 6 * kMiB, 4 * kKiB, EIO},
      {"large write ending in it", true, 1 * kMiB, 1 * kMiB + 8 * kKiB, EIO},
      {"write just before it", true, 2 * kMiB, 4 * kKiB, 0},
      {"read just after it", false, 2 * kMiB + 8 * kKiB, 4 * kKiB, 0},
  };
  for (const Case& c : cases) {
    AlignedBytes bytes(c.size, 2);
    EXPECT_EQ(c.error, c.write ? device.Write(bytes, c.offset) : device.Read(bytes, c.offset))
        << c.what;
  }
  EXPECT_GE(card.Counters().failedRequests, 5u);
}

// An unreadable range takes writes (they land on the card) and fails every read touching it, as
// a card pulled out before its read-back does.
TEST_F(SimulatedCardTest, UnreadableRangeTakesWritesAndFailsReads) {
  SimulatedCardOptions options;
  options.capacity = 4 * kMiB;
  options.unreadable = {{1 * kMiB, 4 * kKiB}};
  SimulatedCard card(options);
  DeviceFile device(card.Device());
  const AlignedBytes written(64 * kKiB, 5);
  ASSERT_EQ(0, device.Write(written, 1 * kMiB - 32 * kKiB));
  AlignedBytes read(4 * kKiB, 0);
  EXPECT_EQ(EIO, device.Read(read, 1 * kMiB));
  EXPECT_EQ(written.Bytes(36 * kKiB, 4 * kKiB), device.ReadBack(1 * kMiB + 4 * kKiB, 4 * kKiB));
  // What the card holds in the range is what was written there.
  std::ifstream backing(card.BackingFile(), std::ios::binary);
  std::vector<char> kept(4 * kKiB);
  backing.seekg(static_cast<std::streamoff>(1 * kMiB));
  ASSERT_TRUE(backing.read(kept.data(), static_cast<std::streamsize>(kept.size())));
  EXPECT_EQ(written.Bytes(32 * kKiB, 4 * kKiB), std::vector<uint8_t>(kept.begin(), kept.end()));
}

// The card reports the write done and keeps its old bytes in the dropped range.
TEST_F(SimulatedCardTest, DroppedWritesReadBackTheOldBytes) {
  TempDir dir;
  const AlignedBytes old(4 * kMiB, 3);
  const std::string backing = dir.WriteFile("card.bin", old.Bytes(0, old.Size()));
  SimulatedCardOptions options;
  options.capacity = 4 * kMiB;
  options.backingFile = backing;
  options.droppedWrites = {{1 * kMiB + 512, 1536}, {3 * kMiB, 1 * kMiB}};
  SimulatedCard card(options);
  DeviceFile device(card.Device());

  const AlignedBytes fresh(1 * kMiB, 4);
  ASSERT_EQ(0, device.Write(fresh, 1 * kMiB));
  ASSERT_EQ(0, device.Write(fresh, 3 * kMiB));
  const std::vector<uint8_t> first = device.ReadBack(1 * kMiB, 1 * kMiB);
  ASSERT_EQ(1 * kMiB, first.size());
  EXPECT_EQ(fresh.Bytes(0, 512), std::vector<uint8_t>(first.begin(), first.begin() + 512));
  EXPECT_EQ(old.Bytes(1 * kMiB + 512, 1536),
            std::vector<uint8_t>(first.begin() + 512, first.begin() + 2048));
  EXPECT_EQ(fresh.Bytes(2048, 1 * kMiB - 2048),
            std::vector<uint8_t>(first.begin() + 2048, first.end()));
  EXPECT_EQ(old.Bytes(3 * kMiB, 1 * kMiB), device.ReadBack(3 * kMiB, 1 * kMiB));
  EXPECT_EQ(2 * kMiB, card.Counters().bytesWritten)
      << "a dropped write counts as written: the card took it";
}

// A counterfeit card: 8 MiB claimed, 1 MiB real; a write past the real size lands on a lower
// offset, and a write across the wrap point is split over the end and the start.
TEST_F(SimulatedCardTest, CounterfeitCardWrapsPastItsRealSize) {
  SimulatedCardOptions options;
  options.capacity = 8 * kMiB;
  options.realSize = 1 * kMiB;
  SimulatedCard card(options);
  EXPECT_EQ(1 * kMiB, std::filesystem::file_size(card.BackingFile()));
  DeviceFile device(card.Device());

  const AlignedBytes low(64 * kKiB, 5);
  ASSERT_EQ(0, device.Write(low, 128 * kKiB));
  const AlignedBytes high(64 * kKiB, 6);
  ASSERT_EQ(0, device.Write(high, 5 * kMiB + 128 * kKiB));
  EXPECT_EQ(high.Bytes(0, high.Size()), device.ReadBack(128 * kKiB, high.Size()));

  const AlignedBytes across(64 * kKiB, 7);
  ASSERT_EQ(0, device.Write(across, 2 * kMiB - 32 * kKiB));
  EXPECT_EQ(across.Bytes(0, 32 * kKiB), device.ReadBack(1 * kMiB - 32 * kKiB, 32 * kKiB));
  EXPECT_EQ(across.Bytes(32 * kKiB, 32 * kKiB), device.ReadBack(0, 32 * kKiB));
  EXPECT_EQ(across.Bytes(0, across.Size()), device.ReadBack(7 * kMiB - 32 * kKiB, across.Size()));
}

// Pulled out after 1 MiB was written: the write that crosses the moment fails, and so does every
// request after it. The card file gives the error chosen; the loop device's user gets it through
// the block layer, which has a status for EIO and ENODEV only and turns the others into EIO.
TEST_F(SimulatedCardTest, RemovedCardFailsEveryLaterRequest) {
  const struct {
    std::string name;
    int fileError;
    int deviceError;
  } errors[] = {{"", EIO, EIO},
                {"ENODEV", ENODEV, ENODEV},
                {"ENXIO", ENXIO, EIO},
                {"ENOMEDIUM", ENOMEDIUM, EIO}};
  for (const auto& e : errors) {
    SCOPED_TRACE(e.name.empty() ? "default" : e.name);
    SimulatedCardOptions options;
    options.capacity = 8 * kMiB;
    options.removeAfter = 1 * kMiB;
    options.removedError = e.name;
    SimulatedCard card(options);
    DeviceFile device(card.Device());
    const AlignedBytes bytes(768 * kKiB, 8);
    ASSERT_EQ(0, device.Write(bytes, 0));
    EXPECT_FALSE(card.Counters().removed);
    EXPECT_EQ(e.deviceError, device.Write(bytes, 768 * kKiB));
    AlignedBytes readBack(4 * kKiB, 0);
    EXPECT_EQ(e.deviceError, device.Read(readBack, 0));
    EXPECT_EQ(e.deviceError, device.Write(bytes, 4 * kMiB));
    EXPECT_NE(0, ::fsync(device.Fd()));
    EXPECT_EQ(e.fileError, DeviceFile(card.CardFile()).Read(readBack, 0));
    const SimulatedCardCounters counters = card.Counters();
    EXPECT_TRUE(counters.removed);
    EXPECT_EQ(1 * kMiB, counters.bytesWritten);
    EXPECT_GE(counters.failedRequests, 4u);
  }
}

// Everything is taken down when the card goes out of scope, even with its device still open.
TEST_F(SimulatedCardTest, DestructionReleasesEverythingEvenWhileTheDeviceIsOpen) {
  std::string device;
  std::string mountPoint;
  std::unique_ptr<DeviceFile> stillOpen;
  {
    SimulatedCardOptions options;
    options.capacity = 1 * kMiB;
    SimulatedCard card(options);
    device = card.Device();
    mountPoint = std::filesystem::path(card.CardFile()).parent_path().string();
    stillOpen = std::make_unique<DeviceFile>(device);
    ASSERT_TRUE(IsMounted(mountPoint));
    ASSERT_FALSE(BackingFileOf(device).empty());
  }
  stillOpen.reset();  // the loop device lets go of its file at its last close
  EXPECT_FALSE(IsMounted(mountPoint));
  EXPECT_FALSE(std::filesystem::exists(mountPoint));
  EXPECT_EQ("", BackingFileOnceReleased(device));
}

TEST_F(SimulatedCardTest, ProgramRefusingItsOptionsEndsTheStartWithItsWords) {
  SimulatedCardOptions options;
  options.capacity = 1 * kMiB;
  options.realSize = 2 * kMiB;
  try {
    SimulatedCard card(options);
    ADD_FAILURE() << "a card larger than it claims was mounted";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string::npos, std::string(error.what()).find("--real-size")) << error.what();
  }
}

// A write-protected card: any file attached read-only. The kernel lets the device be opened for
// writing; BLKROGET tells, and every write fails with EPERM.
TEST(ReadOnlyLoopDeviceTest, ReportsReadOnlyAndRefusesWrites) {
  if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  TempDir dir;
  const std::string image = dir.WriteFile("card.img", std::vector<uint8_t>(1 * kMiB, 0x5a));
  LoopDevice loop(image, LoopDevice::Access::kReadOnly);
  DeviceFile device(loop.Path());
  int readOnly = 0;
  ASSERT_EQ(0, ::ioctl(device.Fd(), BLKROGET, &readOnly));
  EXPECT_EQ(1, readOnly);
  EXPECT_EQ(std::vector<uint8_t>(4096, 0x5a), device.ReadBack(0, 4096));
  EXPECT_EQ(EPERM, device.Write(AlignedBytes(4096, 9), 0));
  EXPECT_EQ(std::vector<uint8_t>(1 * kMiB, 0x5a), FileBytes(image, 0, 1 * kMiB));
}

}  // namespace
