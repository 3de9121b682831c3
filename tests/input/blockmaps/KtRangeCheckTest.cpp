#include "KtRangeCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BlockMapFixtures.h"
#include "KtInputError.h"

namespace {

// The fixture image's map as the parser gives it (its checksums computed apart from this
// program), sha1 as in the 1.3 map or sha256 as in the 1.4 one.
KtBlockMap FixtureMap(KtBlockMap::ChecksumType type) {
  KtBlockMap map;
  map.imageSize = 10000;
  map.blockSize = 1024;
  map.blocksCount = 10;
  map.mappedBlocksCount = 4;
  map.checksumType = type;
  if (type == KtBlockMap::ChecksumType::kSha1) {
    map.ranges = {{0, 0, "cced32eddcf9a826fcb9d5e03c65548b1179646d"},
                  {3, 4, "0e3188fd5cc5484683a049447261573697c0451d"},
                  {9, 9, "e5b11fe1cafd0672f0139c93f765644b60877b45"}};
  } else {
    map.ranges = {{0, 0, "aad1d60b070af655f5403a42173b0f3e06e74ce674e36c80e1ca0b0ca429671c"},
                  {3, 4, "a5139d2ea26eeaa65fbc1a08196b7ca08eeca08c2d99ba42c6715844ac92a041"},
                  {9, 9, "e54d246a699e4a645cfcfcdea7dba8fa3e38fea110aa2974324e47d06f50f561"}};
  }
  return map;
}

TEST(RangeCheck, PassesTheImageInPiecesOfAnySize) {
  const std::vector<uint8_t> image = FixtureImage();
  for (const auto type : {KtBlockMap::ChecksumType::kSha1, KtBlockMap::ChecksumType::kSha256}) {
    const KtBlockMap map = FixtureMap(type);
    KtRangeCheck check(map, "m.bmap");
    for (const size_t piece : {1, 100, 1024, 5000}) {
      SCOPED_TRACE(piece);
      EXPECT_NO_THROW(CheckRanges(map, image, check, piece));
    }
  }
}

// One changed byte fails its range, named by its blocks, and no other.
TEST(RangeCheck, AChangedByteFailsItsRange) {
  const struct {
    size_t offset;
    std::string line;
  } cases[] = {
      {3 * 1024, "m.bmap: blocks 3-4 of the image do not match the block map's checksum"},
      {5 * 1024 - 1, "m.bmap: blocks 3-4 of the image do not match the block map's checksum"},
      {9999, "m.bmap: block 9 of the image does not match the block map's checksum"},
  };
  const KtBlockMap map = FixtureMap(KtBlockMap::ChecksumType::kSha256);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    std::vector<uint8_t> image = FixtureImage();
    image[c.offset] ^= 0x80;
    KtRangeCheck check(map, "m.bmap");
    try {
      CheckRanges(map, image, check, 700);
      ADD_FAILURE() << "passed";
    } catch (const KtInputError& e) {
      EXPECT_EQ(c.line, e.what());
    }
  }
}

// A range given up part way leaves nothing behind for the next; a range without a checksum
// passes whatever its bytes.
TEST(RangeCheck, StartsEachRangeAfresh) {
  const std::vector<uint8_t> image = FixtureImage();
  KtBlockMap map = FixtureMap(KtBlockMap::ChecksumType::kSha256);
  map.ranges[0].checksum.clear();
  KtRangeCheck check(map, "m.bmap");
  check.Begin(1);
  check.Update(image.data(), 100);
  check.Begin(0);
  check.Update(image.data() + 1, 5);
  EXPECT_NO_THROW(check.Finish());
  check.Begin(1);
  check.Update(image.data() + 3 * 1024, 500);
  check.Begin(2);
  check.Update(image.data() + 9 * 1024, 784);
  EXPECT_NO_THROW(check.Finish());
}

}  // namespace
