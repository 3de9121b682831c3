// Block maps made by bmaptool: the extra image's copy writes the mapped blocks only, on a card
// (the simulated card counts what reaches it) as on an image file (where the rest become
// holes), and a map that lies about the image is refused.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "SimulatedCard.h"

namespace {

constexpr uint64_t kMiB = 0x100000;
constexpr uint64_t kImageBytes = 16 * kMiB;

class BlockMap : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (RunTool("command -v bmaptool").status != 0) {
      GTEST_SKIP() << "bmaptool is not installed (Debian package bmap-tools)";
    }
    firmware_ = Firmware("fw.sb", 300000);
    image_ = SparseImage("rootfs.img", kImageBytes);
    ASSERT_EQ(0, RunTool("bmaptool -q create -o " + ShellQuote(image_ + ".bmap") + " " +
                         ShellQuote(image_))
                     .status);
  }

  // A sparse image of `bytes` with data in three places, the last one short of the end.
  std::string SparseImage(const std::string& name, uint64_t bytes) {
    const std::string path = Path(name);
    RunTool("truncate -s " + std::to_string(bytes) + " " + ShellQuote(path));
    for (const auto& [at, length] : {std::pair<uint64_t, uint64_t>{kMiB, 256 * 1024},
                                     {9 * kMiB + 4096, 512 * 1024},
                                     {bytes - 10000, 10000}}) {
      e2e::WriteFile(Path("piece"), e2e::MakeFirmware(length, static_cast<uint32_t>(at)));
      RunTool("dd if=" + ShellQuote(Path("piece")) + " of=" + ShellQuote(path) +
              " bs=1 seek=" + std::to_string(at) + " conv=notrunc status=none");
    }
    return path;
  }

  // The extra partition of a card laid out with the image: its first block, from the table.
  static uint64_t ExtraStart(const std::string& card) {
    const std::vector<e2e::TableEntry> table = e2e::ReadTable(card);
    for (const e2e::TableEntry& entry : table) {
      if (entry.type == "10") {
        return entry.start;
      }
    }
    ADD_FAILURE() << "no extra partition";
    return 0;
  }

  // Whether the card holds the image at its extra partition.
  std::string ImageOnCard(const std::string& card) {
    const std::string extracted = Path("extracted.img");
    e2e::ExtractBlocks(card, ExtraStart(card), kImageBytes / e2e::kBlock, extracted);
    return RunTool("cmp " + ShellQuote(extracted) + " " + ShellQuote(image_)).output;
  }

  std::string firmware_;
  std::string image_;
};

// On a card: the run with the map writes the image's unmapped bytes fewer than the run without
// it and nothing else differs; the mapped blocks land where they belong (the rest of the fresh
// card is zero, as the image's holes are).
TEST_F(BlockMap, OnACardOnlyTheMappedBlocksAreWritten) {
  if (const std::string reason = SimulatedCard::Unavailable(); !reason.empty()) {
    GTEST_SKIP() << "no simulated card: " << reason;
  }
  SimulatedCardOptions options;
  options.capacity = 64 * kMiB;
  uint64_t written[2] = {};
  for (const bool map : {false, true}) {
    SCOPED_TRACE(map ? "with the map" : "without it");
    SimulatedCard card(options);
    card.ResetCounters();
    std::vector<std::string> run = {"-a", "-f", firmware_, "-e", image_, "-d", card.Device()};
    if (!map) {
      run.push_back("-nobmap");
    }
    const CommandResult result = e2e::RunCardPrep(run);
    ASSERT_EQ(0, result.status) << result.output;
    written[map] = card.Counters().bytesWritten;
    EXPECT_EQ("", ImageOnCard(card.BackingFile()));
  }
  const uint64_t mapped = 256 * 1024 + 512 * 1024 + 3 * 4096;  // whole 4 KiB map blocks
  EXPECT_EQ(written[false] - written[true], kImageBytes - mapped);
}

// On a card, the image compressed with xz and its map found by the uncompressed name: the same
// bytes written as with the plain image and its map, and the image on the card.
TEST_F(BlockMap, OnACardACompressedImageFollowsTheMapOfItsUncompressedName) {
  if (const std::string reason = SimulatedCard::Unavailable(); !reason.empty()) {
    GTEST_SKIP() << "no simulated card: " << reason;
  }
  ASSERT_EQ(0, RunTool("xz -k -T1 " + ShellQuote(image_)).status);
  SimulatedCardOptions options;
  options.capacity = 64 * kMiB;
  uint64_t written[2] = {};
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "xz" : "plain");
    SimulatedCard card(options);
    card.ResetCounters();
    const std::string image = compressed ? image_ + ".xz" : image_;
    const CommandResult result =
        e2e::RunCardPrep({"-a", "-f", firmware_, "-e", image, "-d", card.Device()});
    ASSERT_EQ(0, result.status) << result.output;
    written[compressed] = card.Counters().bytesWritten;
    EXPECT_EQ("", ImageOnCard(card.BackingFile()));
  }
  EXPECT_EQ(written[false], written[true]);
}

// Whether the file holds no data (a hole) anywhere in [from, to).
bool IsHole(const std::string& path, uint64_t from, uint64_t to) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return false;
  }
  const off_t data = lseek(fd, static_cast<off_t>(from), SEEK_DATA);
  close(fd);
  return data < 0 || static_cast<uint64_t>(data) >= to;
}

// On an image file only the mapped blocks are the image: the left-out blocks read as zeros and
// are holes in the card's file, whatever the file held there before and whatever the image
// holds in them (bytes written after its map was made, which the map does not vouch for).
TEST_F(BlockMap, OnAnImageFileTheLeftOutBlocksAreHoles) {
  const std::string mapped = Path("mapped.img");
  std::filesystem::copy_file(image_, mapped);  // the image as its map describes it
  constexpr uint64_t kUnmappedAt = 4 * kMiB;
  constexpr uint64_t kUnmappedBytes = 64 * 1024;
  e2e::WriteFile(Path("piece"), e2e::MakeFirmware(kUnmappedBytes, 7));
  RunTool("dd if=" + ShellQuote(Path("piece")) + " of=" + ShellQuote(image_) +
          " bs=1 seek=" + std::to_string(kUnmappedAt) + " conv=notrunc status=none");
  const std::string card = Path("card.img");
  RunTool("head -c 64M /dev/urandom > " + ShellQuote(card));
  const CommandResult run = e2e::RunCardPrep({"-a", "-f", firmware_, "-e", image_, "-d", card});
  ASSERT_EQ(0, run.status) << run.output;
  image_ = mapped;
  EXPECT_EQ("", ImageOnCard(card));
  // The gap's whole 4 KiB pieces of the file (the partition need not start on one).
  const uint64_t at = ExtraStart(card) * e2e::kBlock + kUnmappedAt;
  EXPECT_TRUE(IsHole(card, (at + 4095) / 4096 * 4096, (at + kUnmappedBytes) / 4096 * 4096));
  EXPECT_FALSE(IsHole(card, ExtraStart(card) * e2e::kBlock + kMiB,
                      ExtraStart(card) * e2e::kBlock + kMiB + 4096));
}

// Maps that do not describe the image: its own checksum, another image's size (refused before
// anything is written), a range whose bytes differ (found while copying).
TEST_F(BlockMap, AMapThatLiesIsRefused) {
  const std::string map = image_ + ".bmap";
  const std::string other = SparseImage("other.img", 32 * kMiB);
  ASSERT_EQ(
      0, RunTool("bmaptool -q create -o " + ShellQuote(other + ".bmap") + " " + ShellQuote(other))
             .status);
  const std::string edited = Path("edited.bmap");
  ASSERT_EQ(0, RunTool("sed 's/<MappedBlocksCount> */&0/' " + ShellQuote(map) + " > " +
                       ShellQuote(edited))
                   .status);
  // A different image with the same holes: the map's checksums no longer match its bytes.
  const std::string changed = Path("changed.img");
  std::filesystem::copy_file(image_, changed);
  RunTool("printf 'X' | dd of=" + ShellQuote(changed) + " bs=1 seek=" + std::to_string(kMiB + 100) +
          " conv=notrunc status=none");
  const struct {
    const char* name;
    std::string image;
    std::string map;
    std::string line;
    bool untouched;
  } cases[] = {
      {"its own checksum", image_, edited,
       edited + ": block map checksum does not match its contents", true},
      {"another image's size", image_, other + ".bmap",
       other +
           ".bmap: the block map is of an image of 33554432 bytes, not of the 16777216 bytes "
           "of " +
           image_,
       true},
      {"a range's bytes", changed, map,
       map + ": blocks 256-319 of the image do not match the block map's checksum: the card is "
             "incomplete and must be prepared again",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string card = Path("card.img");
    std::filesystem::remove(card);
    RunTool("truncate -s 64M " + ShellQuote(card));
    const std::string before = e2e::Fingerprint(card);
    const CommandResult run =
        e2e::RunCardPrep({"-a", "-f", firmware_, "-e", c.image, "-bmap", c.map, "-d", card});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.output.find("Exception found: " + c.line + "\n"))
        << run.output;
    if (c.untouched) {
      EXPECT_EQ(before, e2e::Fingerprint(card));
    }
  }
  // -nobmap leaves a map beside the image alone, even a broken one.
  std::filesystem::copy_file(edited, map, std::filesystem::copy_options::overwrite_existing);
  const CommandResult ignored =
      e2e::RunCardPrep({"-a", "-f", firmware_, "-e", image_, "-nobmap", "-d", Path("card.img")});
  EXPECT_EQ(0, ignored.status) << ignored.output;
}

// A map of the whole image in blocks that are not whole blocks of the card (an otherwise valid
// map: its range's and its own checksums right) is refused by the run and by -plan before
// anything is written, with the line the copy would give.
TEST_F(BlockMap, MapBlocksThatAreNotWholeCardBlocksAreRefusedBeforeTheFirstWrite) {
  // The map as bmaptool seals it: its own sha256 taken with the checksum's value all '0'.
  const std::string script = Path("make_map.py");
  const std::string code = R"(import hashlib, sys
image, size = open(sys.argv[1], 'rb').read(), int(sys.argv[2])
blocks = (len(image) + size - 1) // size
text = ('<?xml version="1.0" ?>\n<bmap version="2.0">\n'
        '    <ImageSize> %d </ImageSize>\n    <BlockSize> %d </BlockSize>\n'
        '    <BlocksCount> %d </BlocksCount>\n    <MappedBlocksCount> %d </MappedBlocksCount>\n'
        '    <ChecksumType> sha256 </ChecksumType>\n    <BmapFileChecksum> %s </BmapFileChecksum>\n'
        '    <BlockMap>\n        <Range chksum="%s"> 0-%d </Range>\n    </BlockMap>\n</bmap>\n')
zeros = '0' * 64
text = text % (len(image), size, blocks, blocks, zeros, hashlib.sha256(image).hexdigest(), blocks - 1)
sys.stdout.write(text.replace(zeros, hashlib.sha256(text.encode()).hexdigest()))
)";
  e2e::WriteFile(script, std::vector<uint8_t>(code.begin(), code.end()));
  for (const uint32_t blockSize : {256u, 768u, 1000u, 4095u, 4097u}) {
    SCOPED_TRACE(blockSize);
    const std::string map = Path("odd.bmap");
    ASSERT_EQ(0, RunTool("python3 " + ShellQuote(script) + " " + ShellQuote(image_) + " " +
                         std::to_string(blockSize) + " > " + ShellQuote(map))
                     .status);
    const std::string line = "Exception found: " + map + ": block map blocks of " +
                             std::to_string(blockSize) +
                             " bytes are not whole blocks of the card\n";
    for (const bool plan : {false, true}) {
      SCOPED_TRACE(plan ? "-plan" : "run");
      const std::string card = Path("card.img");
      std::filesystem::remove(card);
      RunTool("truncate -s 64M " + ShellQuote(card));
      const std::string before = e2e::Fingerprint(card);
      std::vector<std::string> options = {"-a",    "-f", firmware_, "-e", image_,
                                          "-bmap", map,  "-d",      card};
      if (plan) {
        options.push_back("-plan");
      }
      const CommandResult run = e2e::RunCardPrep(options);
      EXPECT_EQ(1, run.status) << run.output;
      EXPECT_NE(std::string::npos, run.output.find(line)) << run.output;
      EXPECT_EQ(before, e2e::Fingerprint(card));
    }
  }
  // The same map in blocks of 1024 is followed: the card gets the image.
  const std::string map = Path("whole.bmap");
  ASSERT_EQ(0, RunTool("python3 " + ShellQuote(script) + " " + ShellQuote(image_) + " 1024 > " +
                       ShellQuote(map))
                   .status);
  const std::string card = Path("card.img");
  std::filesystem::remove(card);
  RunTool("truncate -s 64M " + ShellQuote(card));
  const CommandResult run =
      e2e::RunCardPrep({"-a", "-f", firmware_, "-e", image_, "-bmap", map, "-d", card});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ("", ImageOnCard(card));
}

}  // namespace
