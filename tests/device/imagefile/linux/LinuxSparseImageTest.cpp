// Writes to an image file keep it sparse: zeros become holes, skipped where the file has a hole,
// punched where it has data, and the file reads exactly as if every byte had been written.
#include "KtLinuxSparseImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "TempDir.h"

namespace {

constexpr uint64_t kPiece = KtLinuxSparseImage::kPieceBytes;
constexpr uint64_t kFileBytes = 16 * kPiece;

struct Case {
  const char* name;
  bool fileHasData;  // else the file is one hole
  uint64_t offset;
  uint64_t length;
  std::vector<uint64_t> nonZero;  // positions within the write that hold 0x5A; the rest is 0
  std::vector<int> holes;         // pieces of the file that are holes afterwards
  std::vector<int> data;          // pieces that hold data afterwards
};

bool IsHole(int fd, uint64_t piece) {
  const off_t data = ::lseek(fd, static_cast<off_t>(piece * kPiece), SEEK_DATA);
  return data < 0 || static_cast<uint64_t>(data) >= (piece + 1) * kPiece;
}

TEST(SparseImage, ZerosBecomeHolesAndTheFileReadsAsIfWritten) {
  const Case cases[] = {
      {"zeros into a hole", false, 2 * kPiece, 4 * kPiece, {}, {2, 3, 4, 5}, {}},
      {"zeros over data", true, 2 * kPiece, 4 * kPiece, {}, {2, 3, 4, 5}, {1, 6}},
      {"a byte amid zeros over data",
       true,
       2 * kPiece,
       4 * kPiece,
       {kPiece + 7},
       {2, 4, 5},
       {1, 3, 6}},
      {"a byte amid zeros into a hole",
       false,
       2 * kPiece,
       4 * kPiece,
       {2 * kPiece},
       {2, 3, 5},
       {4}},
      // Unaligned: the pieces cut at the write's ends are zero runs as well.
      {"unaligned zeros over data", true, kPiece + 100, 3 * kPiece, {}, {2, 3}, {1, 4}},
      {"unaligned zeros into a hole", false, kPiece + 100, 3 * kPiece, {}, {1, 2, 3, 4}, {}},
      {"one block of zeros over data", true, 5 * kPiece + 512, 512, {}, {}, {5}},
      {"data into a hole", false, 3 * kPiece, 2 * kPiece, {0, kPiece}, {2, 5}, {3, 4}},
      {"the whole file", true, 0, kFileBytes, {kFileBytes - 1}, {0, 14}, {15}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("card.img");
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> expected(kFileBytes, c.fileHasData ? 0xA7 : 0);
    if (c.fileHasData) {
      ASSERT_EQ(static_cast<ssize_t>(kFileBytes), ::pwrite(fd, expected.data(), kFileBytes, 0));
      ASSERT_EQ(0, ::fsync(fd));
    } else {
      ASSERT_EQ(0, ::ftruncate(fd, kFileBytes));
    }
    std::vector<uint8_t> write(c.length, 0);
    for (const uint64_t at : c.nonZero) {
      write[at] = 0x5A;
    }
    std::copy(write.begin(), write.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.offset));

    ASSERT_TRUE(KtLinuxSparseImage::Write(fd, kFileBytes, c.offset, write.data(), write.size()));
    std::vector<uint8_t> read(kFileBytes);
    ASSERT_EQ(static_cast<ssize_t>(kFileBytes), ::pread(fd, read.data(), kFileBytes, 0));
    EXPECT_EQ(expected, read);
    // Read back as the card is: holes filled here, data read, whole or from the middle.
    std::vector<uint8_t> sparse(kFileBytes, 0xEE);
    ASSERT_TRUE(KtLinuxSparseImage::Read(fd, 0, sparse.data(), kFileBytes));
    EXPECT_EQ(expected, sparse);
    const uint64_t from = kPiece + 3, length = 9 * kPiece + 1;
    std::vector<uint8_t> middle(length, 0xEE);
    ASSERT_TRUE(KtLinuxSparseImage::Read(fd, from, middle.data(), length));
    EXPECT_TRUE(std::equal(middle.begin(), middle.end(),
                           expected.begin() + static_cast<std::ptrdiff_t>(from)));
    for (const int piece : c.holes) {
      EXPECT_TRUE(IsHole(fd, static_cast<uint64_t>(piece))) << "piece " << piece;
    }
    for (const int piece : c.data) {
      EXPECT_FALSE(IsHole(fd, static_cast<uint64_t>(piece))) << "piece " << piece;
    }
    ::close(fd);
  }
}

TEST(SparseImage, AReadPastTheEndOfTheFileFails) {
  TempDir dir;
  const std::string path = dir.File("card.img");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ::ftruncate(fd, kFileBytes));  // one hole to the end
  std::vector<uint8_t> read(2 * kPiece);
  EXPECT_FALSE(KtLinuxSparseImage::Read(fd, kFileBytes - kPiece, read.data(), read.size()));
  EXPECT_EQ(EIO, errno);
  ::close(fd);
}

TEST(SparseImage, ZeroIsToldByEveryByte) {
  std::vector<uint8_t> bytes(3 * kPiece + 5, 0);
  EXPECT_TRUE(KtLinuxSparseImage::IsZero(bytes.data(), bytes.size()));
  EXPECT_TRUE(KtLinuxSparseImage::IsZero(bytes.data(), 0));
  for (const size_t at : {size_t{0}, size_t{kPiece}, bytes.size() - 1}) {
    bytes[at] = 1;
    EXPECT_FALSE(KtLinuxSparseImage::IsZero(bytes.data(), bytes.size())) << at;
    bytes[at] = 0;
  }
}

}  // namespace
