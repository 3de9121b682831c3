// The in-memory card's image files where sparse files and sfdisk exist: saved sparse, read by
// sfdisk as the card's table, and loaded back.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BytePattern.h"
#include "MemoryBlockDevice.h"
#include "TempDir.h"

namespace {

TEST(MemoryBlockDevice, SavedImageIsSparseAndReadableByRealTools) {
  TempDir dir;
  // A 64 MiB card with one partition of type 0x0c from block 2048 (little-endian fields).
  MemoryBlockDevice card(512, 0x20000);
  std::vector<uint8_t> mbr(512, 0);
  const uint8_t entry[16] = {0x00, 0, 0, 0, 0x0c, 0, 0, 0, 0x00, 0x08, 0, 0, 0x00, 0xF8, 0x01, 0};
  std::copy(std::begin(entry), std::end(entry), mbr.begin() + 0x1BE);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  card.WriteBlock(0, mbr.data());
  card.SetBytes(40ull << 20, BytePattern(4096, 2));

  const std::string image = dir.File("card.img");
  card.SaveImage(image);
  EXPECT_EQ(card.GetSizeInBytes(), std::filesystem::file_size(image));
  struct stat st {};
  ASSERT_EQ(0, stat(image.c_str(), &st));
  EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, 4ull << 20);  // two pieces, not 64 MiB

  const std::string listing = dir.File("sfdisk.txt");
  ASSERT_EQ(0, std::system(("sfdisk -d " + image + " > " + listing + " 2>/dev/null").c_str()));
  std::ifstream in(listing);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("start=        2048, size=      129024, type=c")) << text;

  MemoryBlockDevice copy(512, 0x20000);
  copy.LoadImage(image);
  EXPECT_EQ(card.GetBlocks(0, 1), copy.GetBlocks(0, 1));
  EXPECT_EQ(BytePattern(4096, 2), copy.GetBytes(40ull << 20, 4096));
  EXPECT_FALSE(copy.IsBlockNonZero(1));
}

}  // namespace
