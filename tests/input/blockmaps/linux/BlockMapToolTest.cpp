// Block maps made and used by the block-map tool itself (bmaptool, Debian package bmap-tools).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BlockMapFixtures.h"
#include "BytePattern.h"
#include "KtBlockMap.h"
#include "KtBlockMapFile.h"
#include "KtInputError.h"
#include "KtRangeCheck.h"
#include "RunTool.h"
#include "TempDir.h"

namespace {

// Bytes come through streambuf iterators, so whitespace and zero bytes are kept. A file that
// cannot be opened gives an empty vector, so callers compare the size or the contents.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening with both in and out keeps the existing contents; out alone would truncate the sparse
// image. The file must already exist. The ASSERT leaves only this helper, not the calling test.
void WriteAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

class BlockMapTool : public ::testing::Test {
 protected:
  // A sparse image whose size is no whole number of blocks, with data at its start, across a
  // block boundary, in a longer run and in its short last block.
  static constexpr uint64_t kSize = (4u << 20) + 1000;
  struct Written {
    uint64_t offset;
    size_t bytes;
  };
  // With 4096-byte blocks the second write covers bytes 1048476 to 1048775, so it touches blocks
  // 255 and 256. The third fills blocks 512 to 516, and the last ends exactly at the end of the
  // image.
  static constexpr Written kWritten[] = {
      {0, 512}, {(1u << 20) - 100, 300}, {2u << 20, 20000}, {kSize - 10, 10}};

  void SetUp() override {
    if (!HaveTool("bmaptool")) {
      GTEST_SKIP() << "bmaptool is not installed (Debian package bmap-tools)";
    }
    image_ = dir_.WriteFile("img", {});
    // Growing the empty file leaves holes that read as zeros, so only the writes below put data in
    // it. Each write gets its own seed, 1 to 4.
    std::filesystem::resize_file(image_, kSize);
    uint32_t seed = 1;
    for (const Written& w : kWritten) {
      WriteAt(image_, w.offset, BytePattern(w.bytes, seed++));
    }
  }

  // Runs bmaptool create with the options; the map's path.
  std::string MakeMap(const std::string& options) {
    // The path is the same on each call, so a second map in one test replaces the first. A failed
    // run is reported with EXPECT, because ASSERT cannot be used in a function that returns a
    // value.
    const std::string map = image_ + ".bmap";
    const CommandResult made =
        RunTool("bmaptool create " + options + " -o " + ShellQuote(map) + " " + ShellQuote(image_));
    EXPECT_EQ(0, made.status) << made.output;
    return map;
  }

  TempDir dir_;
  std::string image_;
};

TEST_F(BlockMapTool, ItsMapsAreReadAndDescribeTheImage) {
  for (const std::string options : {"", "--no-checksum"}) {
    SCOPED_TRACE("bmaptool create " + options);
    const std::string path = MakeMap(options);
    const KtBlockMap map = KtBlockMap::Parse(block_map_file::Read(path), path);
    EXPECT_EQ(2u, map.majorVersion);
    EXPECT_EQ(KtBlockMap::ChecksumType::kSha256, map.checksumType);
    EXPECT_EQ(kSize, map.imageSize);
    // The block size comes from the map and is a divisor below, so zero has to stop the test here.
    ASSERT_GT(map.blockSize, 0u);
    // Rounded up so that the short last block counts: 4195304 bytes in blocks of 4096 make 1025
    // blocks, the last holding 1000 bytes.
    EXPECT_EQ((kSize + map.blockSize - 1) / map.blockSize, map.blocksCount);

    // Every block outside the ranges is zeros; every block written to is inside one.
    const std::vector<uint8_t> bytes = ReadAll(image_);
    ASSERT_EQ(kSize, bytes.size());
    std::vector<bool> mapped(map.blocksCount, false);
    for (const KtBlockMap::Range& range : map.ranges) {
      // The last block of a range belongs to it, hence <=.
      for (uint64_t block = range.first; block <= range.last; ++block) {
        mapped[block] = true;
      }
      // Each range carries a checksum exactly when the map was made without --no-checksum.
      EXPECT_EQ(options.empty(), !range.checksum.empty()) << range.first;
    }
    for (uint64_t block = 0; block < map.blocksCount; ++block) {
      // Clipped to the image: with 4096-byte blocks, block 1024 ends at 4195304, not at 4198400,
      // which would index past the bytes read.
      const uint64_t end = std::min(kSize, (block + 1) * map.blockSize);
      for (uint64_t at = block * map.blockSize; !mapped[block] && at < end; ++at) {
        ASSERT_EQ(0, bytes[at]) << "unmapped block " << block << " holds data at " << at;
      }
    }
    for (const Written& w : kWritten) {
      EXPECT_TRUE(mapped[w.offset / map.blockSize]) << w.offset;
      // The -1 gives the block of the last byte written; without it, a write ending on a block
      // boundary would ask for the block after it.
      EXPECT_TRUE(mapped[(w.offset + w.bytes - 1) / map.blockSize]) << w.offset;
    }

    // The mapped bytes are what reading the ranges from the file gives (the file ends inside
    // its last block), and their checksums hold.
    uint64_t read = 0;
    std::ifstream in(image_, std::ios::binary);
    std::vector<char> buffer;
    for (const KtBlockMap::Range& range : map.ranges) {
      buffer.resize((range.last - range.first + 1) * map.blockSize);
      // A read that runs past the end of the file sets the stream's fail bit, and later reads
      // would then deliver nothing.
      in.clear();
      in.seekg(static_cast<std::streamoff>(range.first * map.blockSize));
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      // Counts the bytes delivered, not those asked for, so a final 4096-byte block adds only
      // 1000. MappedBytes must allow for the short block in the same way.
      read += static_cast<uint64_t>(in.gcount());
    }
    EXPECT_EQ(read, map.MappedBytes());
    KtRangeCheck check(map, path);
    EXPECT_NO_THROW(CheckRanges(map, bytes, check, 3000));
  }
}

TEST_F(BlockMapTool, AnImageChangedAfterItsMapFailsTheRangeCheck) {
  const std::string path = MakeMap("");
  const KtBlockMap map = KtBlockMap::Parse(block_map_file::Read(path), path);
  std::vector<uint8_t> bytes = ReadAll(image_);
  // Lies 5000 bytes into the 20000-byte run, in block 513 if blocks are 4096 bytes. The byte has
  // to be in a mapped range, since checksums are kept per range.
  const uint64_t changed = (2u << 20) + 5000;
  // Flipping a bit changes the byte whatever the pattern put there.
  bytes[changed] ^= 0x40;
  const KtBlockMap::Range* hit = nullptr;
  for (const KtBlockMap::Range& range : map.ranges) {
    // Compares byte offsets, with the end of the range taken as the start of the block after its
    // last one.
    if (range.first * map.blockSize <= changed && changed < (range.last + 1) * map.blockSize) {
      hit = &range;
    }
  }
  ASSERT_NE(nullptr, hit);
  KtRangeCheck check(map, path);
  try {
    CheckRanges(map, bytes, check, 4096);
    ADD_FAILURE() << "the changed image passed";
  } catch (const KtInputError& e) {
    // The error names the whole range, not the changed block, and its wording depends on whether
    // the range holds one block or several. A range of blocks 512 to 516 gives "blocks 512-516 of
    // the image do not".
    const std::string blocks =
        hit->first == hit->last ? "block " + std::to_string(hit->first) + " of the image does not"
                                : "blocks " + std::to_string(hit->first) + "-" +
                                      std::to_string(hit->last) + " of the image do not";
    EXPECT_EQ(path + ": " + blocks + " match the block map's checksum", e.what());
  }
}

// A map changed after bmaptool made it, in a comment or in a number, is refused here as bmaptool
// refuses it.
TEST_F(BlockMapTool, AMapChangedAfterItWasMadeIsRefusedAsTheToolRefusesIt) {
  const std::string path = MakeMap("");
  const std::string text = block_map_file::Read(path);
  const std::string out = dir_.File("copy");
  // The untouched map has to copy first; otherwise the refusals below could have a cause other
  // than the edit.
  ASSERT_EQ(0, RunTool("bmaptool copy --bmap " + ShellQuote(path) + " " + ShellQuote(image_) + " " +
                       ShellQuote(out))
                   .status);
  // The first edit alters only a comment, so the values in the map stay as they were. The second
  // turns the leading digit of the image size 4195304 into a 9. Both replace one byte, so the
  // length of the text is unchanged.
  const struct {
    std::string after;  // the byte after this is changed
    char put;
  } edits[] = {{"Image size in byte", 'S'}, {"<ImageSize> ", '9'}};
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.after);
    std::string edited = text;
    const size_t at = edited.find(edit.after);
    ASSERT_NE(std::string::npos, at);
    edited[at + edit.after.size()] = edit.put;
    const std::string editedPath = dir_.WriteFile("edited.bmap", {edited.begin(), edited.end()});
    try {
      KtBlockMap::Parse(block_map_file::Read(editedPath), editedPath);
      ADD_FAILURE() << "accepted";
    } catch (const KtInputError& e) {
      // Both edits must end with the checksum line, so the wrong image size must not be reported
      // as an error of its own first.
      EXPECT_EQ(editedPath + ": block map checksum does not match its contents", e.what());
    }
    EXPECT_NE(0, RunTool("bmaptool copy --bmap " + ShellQuote(editedPath) + " " +
                         ShellQuote(image_) + " " + ShellQuote(out))
                     .status);
  }
}

// The hand-written maps in the older formats are ones bmaptool copies by, checking their
// checksums (it refuses the 1.3 map on a changed image).
TEST_F(BlockMapTool, CopiesByTheOlderFormatFixtures) {
  const std::vector<uint8_t> image = FixtureImage();
  const std::string imagePath = dir_.WriteFile("fixture.img", image);
  std::vector<uint8_t> changedImage = image;
  // Flips one bit of byte 3077. It must lie in a range whose checksum the 1.3 map holds, or the
  // last copy below would succeed.
  changedImage[3 * 1024 + 5] ^= 1;
  const std::string changedPath = dir_.WriteFile("changed.img", changedImage);
  const std::string out = dir_.File("copy");
  for (const char* text : {kFixtureMap12, kFixtureMap13, kFixtureMap14}) {
    // The length excludes the terminating zero, which must not end up in the map file.
    const std::string map =
        dir_.WriteFile("fixture.bmap", {text, text + std::char_traits<char>::length(text)});
    // Without this, a copy left by the previous map could satisfy the comparison below.
    std::filesystem::remove(out);
    const CommandResult copied = RunTool("bmaptool copy --bmap " + ShellQuote(map) + " " +
                                         ShellQuote(imagePath) + " " + ShellQuote(out));
    EXPECT_EQ(0, copied.status) << copied.output;
    EXPECT_EQ(image, ReadAll(out));
  }
  // The loop left the 1.4 map under this name, so the 1.3 map is written again.
  const std::string map13 = dir_.WriteFile(
      "fixture.bmap",
      {kFixtureMap13, kFixtureMap13 + std::char_traits<char>::length(kFixtureMap13)});
  EXPECT_NE(0, RunTool("bmaptool copy --bmap " + ShellQuote(map13) + " " + ShellQuote(changedPath) +
                       " " + ShellQuote(out))
                   .status);
}

}  // namespace
