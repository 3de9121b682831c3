#include "CKtFatPartitionFormatter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "CKtSDisk.h"
#include "KtErrorCodes.h"
#include "MemoryBlockDevice.h"
#include "RecordingSink.h"
#include "kt_error.h"

namespace {

// Nonzero on purpose: a block that should be zeroed but was skipped still reads 0xEE, and so does
// a neighbour that should stay untouched.
constexpr uint8_t kFill = 0xEE;  // what the card holds before the format

using Entry = std::array<uint8_t, 16>;

// A 512-byte image (or any short byte run) at the start of an otherwise zero block.
std::vector<uint8_t> Padded(const std::vector<uint8_t>& bytes, uint32_t blockSize) {
  std::vector<uint8_t> block(blockSize, 0);
  // The minimum cuts a run longer than the block instead of writing past its end. A 512-byte image
  // on a 4,096-byte block is followed by 3,584 zeros.
  std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), blockSize), block.begin());
  return block;
}

std::vector<uint8_t> Bytes(const CKtByteArray& array) {
  return {array.Data(), array.Data() + array.GetSize()};
}

// Builds the 32-byte directory entry expected for a label: the name from byte 0, padded with zeros
// rather than spaces, and the volume label attribute 0x08 at byte 11. The name must already be cut
// to 11 characters, because a longer one would run into the attribute and the fields after it.
std::vector<uint8_t> LabelEntry(const std::string& name) {
  std::vector<uint8_t> entry(32, 0);
  std::copy(name.begin(), name.end(), entry.begin());
  entry[11] = 0x08;
  return entry;
}

// One format request and the layout it should produce. The area written is reserved + 2 * fatSize
// + rootDirSectors blocks; on FAT32 the last term is the root directory's one cluster.
struct Volume {
  uint32_t blockSize;
  uint32_t deviceBlocks;
  uint32_t start;
  uint32_t size;
  // Expected layout, relative to the start.
  uint32_t reserved;
  uint32_t fatSize;
  uint32_t rootDirSectors;
};

// A card filled with kFill around and inside the volume's area, and a formatter for it.
struct Card {
  explicit Card(const Volume& v)
      : device(v.blockSize, v.deviceBlocks),
        formatter(0),
        end(v.start + v.reserved + 2 * v.fatSize + v.rootDirSectors) {
    // The fill reaches one block beyond the volume's start area on both sides, so start must be at
    // least 1 or the subtraction wraps. For the FAT16 row end is 256 + 1 + 156 + 32 = 445, and
    // blocks 255 to 445 are filled.
    device.SetBytes(uint64_t{v.start - 1} * v.blockSize,
                    std::vector<uint8_t>(uint64_t{end - v.start + 2} * v.blockSize, kFill));
    // Clears the counters after the fill, so that the counts the tests compare begin with the
    // format itself.
    device.ResetCounters();
    formatter.SetDevice(&device);
    formatter.SetFirstLabel("WinCE_1");
    formatter.SetFirstStart(v.start);
    formatter.SetFirstSize(v.size);
  }

  std::vector<uint8_t> Block(uint32_t block) const { return device.GetBlocks(block, 1); }

  MemoryBlockDevice device;
  CKtFatPartitionFormatter formatter;
  uint32_t end;  // the first block after the root directory
};

// With 512-byte blocks: the FAT32, FAT16 and FAT12 volumes of the calculator's examples, and
// a FAT32 volume on 4 KiB blocks.
const Volume kVolumes[] = {
    {512, 7744512, 256, 7700000, 32, 7513, 8},
    {512, 20480, 256, 20000, 1, 78, 32},
    {512, 8192, 100, 8000, 1, 4, 32},
    {4096, 262144, 256, 200000, 32, 779, 2},
};

// Number of transfers of at most 1 MiB needed for an area, rounded up. With 512-byte blocks a run
// is 2,048 blocks, so 7,513 blocks take 4 runs; with 4 KiB blocks a run is 256 blocks and 779
// blocks also take 4.
uint32_t Runs(uint32_t blocks, uint32_t blockSize) {
  const uint32_t run = 0x100000 / blockSize;
  return (blocks + run - 1) / run;
}

TEST(CKtFatPartitionFormatter, WritesTheVolumeStartAndNothingElse) {
  for (const Volume& v : kVolumes) {
    SCOPED_TRACE("volume at " + std::to_string(v.start) + " on " + std::to_string(v.deviceBlocks) +
                 " blocks of " + std::to_string(v.blockSize));
    Card card(v);
    card.formatter.FormatFirstPartition();
    const CKtSDisk disk(v.deviceBlocks, v.size, v.start, v.blockSize, false, 0);
    const bool fat32 = disk.GetFatType() == FatType::kFat32;
    // A fatal check, because the block numbers of the second FAT copy and of the root directory
    // below are computed from this size.
    ASSERT_EQ(v.fatSize, disk.GetVolume().fatSize);

    // Reserved area: the boot record (and for FAT32 its backup at 6), zero elsewhere.
    std::vector<std::vector<uint8_t>> reserved(v.reserved, std::vector<uint8_t>(v.blockSize, 0));
    // Covers FAT12 and FAT16, whose reserved area is this single block. FAT32 sets the same block
    // again in the loop below.
    reserved[0] = Padded(Bytes(disk.GetBootSector()), v.blockSize);
    if (fat32) {
      // The boot record is three images in consecutive blocks, so blocks 0 to 2 and 6 to 8 are set
      // while 3 to 5 and 9 to 31 keep the zeros from above.
      for (uint32_t at : {0u, 6u}) {
        reserved[at] = Padded(Bytes(disk.GetBootSector()), v.blockSize);
        reserved[at + 1] = Padded(Bytes(disk.GetFsInfoSector()), v.blockSize);
        reserved[at + 2] = Padded(Bytes(disk.GetThirdBootSector()), v.blockSize);
      }
    }
    for (uint32_t i = 0; i < v.reserved; ++i) {
      EXPECT_EQ(reserved[i], card.Block(v.start + i)) << "reserved block " << i;
    }
    // Each FAT copy: the header, then zero blocks.
    CKtByteArray header(v.blockSize);
    disk.WriteFatHeader(header);
    for (uint32_t copy = 0; copy < 2; ++copy) {
      const uint32_t first = v.start + v.reserved + copy * v.fatSize;
      EXPECT_EQ(Bytes(header), card.Block(first)) << "FAT copy " << copy;
      for (uint32_t block = first + 1; block < first + v.fatSize; ++block) {
        // Fatal, so that a FAT left unzeroed is reported once instead of for thousands of blocks.
        ASSERT_FALSE(card.device.IsBlockNonZero(block)) << "FAT block " << block;
      }
    }
    // Root directory: the label entry, then zero blocks; the block after it is untouched.
    const uint32_t root = v.start + v.reserved + 2 * v.fatSize;
    EXPECT_EQ(Padded(LabelEntry("WinCE_1"), v.blockSize), card.Block(root));
    for (uint32_t block = root + 1; block < card.end; ++block) {
      EXPECT_FALSE(card.device.IsBlockNonZero(block)) << "root block " << block;
    }
    // The two guard blocks, directly before the partition and directly after the root directory,
    // show that no run starts early or ends late.
    EXPECT_EQ(std::vector<uint8_t>(v.blockSize, kFill), card.Block(v.start - 1));
    EXPECT_EQ(std::vector<uint8_t>(v.blockSize, kFill), card.Block(card.end));

    // Runs of up to 1 MiB, each read back once.
    const auto& counters = card.device.GetCounters();
    // Runs are counted per area because none crosses from one area into the next. The FAT16 row
    // needs 1 + 2 * 1 + 1 = 4 although its 189 blocks would fit into a single run.
    const uint32_t runs = Runs(v.reserved, v.blockSize) + 2 * Runs(v.fatSize, v.blockSize) +
                          Runs(v.rootDirSectors, v.blockSize);
    EXPECT_EQ(runs, counters.writeCalls);
    EXPECT_EQ(runs, counters.readCalls);
    // Equal to the size of the area, so no block is written twice on the way to the contents
    // checked above.
    EXPECT_EQ(uint64_t{card.end - v.start}, counters.blocksWritten);
    EXPECT_EQ(counters.blocksWritten, counters.blocksRead);
  }
}

TEST(CKtFatPartitionFormatter, LargeFat32VolumeTakesTenRuns) {
  // Reserved area, 2 x 4 runs for the FATs of 7,513 blocks, root directory.
  Card card(kVolumes[0]);
  RecordingSink output;
  card.device.SetOutput(output);
  card.formatter.FormatFirstPartition();
  EXPECT_TRUE(output.Empty());
  EXPECT_EQ(10u, card.device.GetCounters().writeCalls);
  // The FATs begin at 256 + 32 = 288 and 288 + 7513 = 7801, and the root directory at 7801 + 7513
  // = 15314. Inside a FAT the starts are 2,048 blocks apart.
  const uint32_t starts[] = {256, 288, 2336, 4384, 6432, 7801, 9849, 11897, 13945, 15314};
  ASSERT_EQ(10u, card.device.GetWriteLog().size());
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(starts[i], card.device.GetWriteLog()[i].first) << "run " << i;
  }
}

TEST(CKtFatPartitionFormatter, ReadBackDifferenceStopsAtThatRun) {
  const Volume& v = kVolumes[0];
  // Length of each run in write order. The fourth run of a FAT holds the rest, 7513 - 3 * 2048 =
  // 1369 blocks.
  const uint32_t runBlocks[] = {32, 2048, 2048, 2048, 1369, 2048, 2048, 2048, 1369, 8};
  for (uint32_t run = 1; run <= 10; ++run) {
    for (bool lastByte : {false, true}) {
      SCOPED_TRACE("run " + std::to_string(run) + (lastByte ? ", last byte" : ", first byte"));
      Card card(v);
      // Alters the data returned by one read call, at either end of the run, so a comparison that
      // missed the first or the last byte would be noticed. For run 1 the last byte is at 32 * 512
      // - 1 = 16383.
      card.device.CorruptReadCall(run, lastByte ? uint64_t{runBlocks[run - 1]} * 512 - 1 : 0);
      try {
        card.formatter.FormatFirstPartition();
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ("read back verify failure", e.what());
      }
      // Equal counts show that each run is read back before the next is written, and that nothing
      // follows the run that differs.
      EXPECT_EQ(run, card.device.GetCounters().writeCalls);
      EXPECT_EQ(run, card.device.GetCounters().readCalls);
      EXPECT_EQ(runBlocks[run - 1], card.device.GetWriteLog().back().count);
    }
  }
}

TEST(CKtFatPartitionFormatter, DeviceFailuresPassThrough) {
  Card card(kVolumes[1]);
  // The second write is the first FAT copy, so the failure comes after the reserved block was
  // written. The count of 2 below shows that the formatter neither retries nor goes on.
  card.device.FailWriteCall(2);
  try {
    card.formatter.FormatFirstPartition();
    FAIL() << "no exception";
  } catch (const kt_error& e) {
    EXPECT_EQ(kt::kFailedWriteSector, e.code());
  }
  EXPECT_EQ(2u, card.device.GetCounters().writeCalls);
}

TEST(CKtFatPartitionFormatter, PartitionPastTheDeviceIsShortened) {
  Volume v = kVolumes[1];  // FAT16, 20,480 blocks
  // 256 + 30000 passes the device's 20,480 blocks, which leaves 20,224 (0x4F00) for the partition.
  // Bytes 12 to 15 of the entry hold that size in little-endian order, hence 00 4F 00 00.
  v.size = 30000;
  Card card(v);
  Entry entry{};
  card.formatter.GetFirstPartitionEntry(entry.data());
  const uint32_t shortened = 20480 - 256;
  EXPECT_EQ((std::array<uint8_t, 4>{0x00, 0x4F, 0x00, 0x00}),
            (std::array<uint8_t, 4>{entry[12], entry[13], entry[14], entry[15]}));
  card.formatter.FormatFirstPartition();
  const std::vector<uint8_t> boot = card.Block(256);
  // Bytes 19 and 20 are the boot sector's 16-bit sector total, in use here because the size is
  // below 65,536. The boot sector and the partition entry must agree on the shortened size.
  EXPECT_EQ(shortened, uint32_t{boot[19]} | uint32_t{boot[20]} << 8);
  // The shortened size stays: a later request on a larger device keeps it.
  MemoryBlockDevice larger(512, 40960);
  card.formatter.SetDevice(&larger);
  Entry later{};
  card.formatter.GetFirstPartitionEntry(later.data());
  EXPECT_EQ(entry[12], later[12]);
  EXPECT_EQ(entry[13], later[13]);
}

TEST(CKtFatPartitionFormatter, RefusedRequestsWriteNothing) {
  struct RefusedCase {
    const char* what;
    uint32_t deviceBlocks;
    uint32_t start;
    uint32_t size;
    int32_t code;
    const char* output;
  };
  // The last two rows guard the shortening: a start at the end leaves 0 blocks, and with a start
  // of 9,000 on 8,192 blocks an unsigned subtraction would wrap to a huge size. The 34-block FAT12
  // partition has one block left after 1 reserved and 32 root sectors, too few for two FATs.
  const RefusedCase cases[] = {
      {"device of 0 blocks", 0, 0, 100, kt::kBadChsSolution, "ERROR - bad CHS solution\r\n"},
      {"FAT16 partition of 8,400 blocks", 20480, 256, 8400, kt::kInvalidFileSystemRequest, ""},
      {"FAT32 partition of 66,600 blocks", 200000, 256, 66600, kt::kInvalidFileSystemRequest, ""},
      {"FAT12 partition too small for its FATs", 8192, 100, 34, kt::kInvalidFileSystemRequest, ""},
      {"partition starting at the device's end", 8192, 8192, 100, kt::kInvalidFileSystemRequest,
       ""},
      {"partition starting past the device", 8192, 9000, 100, kt::kInvalidFileSystemRequest, ""},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryBlockDevice device(512, c.deviceBlocks);
    CKtFatPartitionFormatter formatter(0);
    formatter.SetDevice(&device);
    formatter.SetFirstStart(c.start);
    formatter.SetFirstSize(c.size);
    // Both requests go to the same formatter, the format first, so a refused format must not leave
    // state that lets the entry request succeed.
    for (bool format : {true, false}) {
      RecordingSink output;
      device.SetOutput(output);
      try {
        Entry entry{};
        format ? formatter.FormatFirstPartition() : formatter.GetFirstPartitionEntry(entry.data());
        ADD_FAILURE() << "no exception";
      } catch (const kt_error& e) {
        EXPECT_EQ(c.code, e.code());
      }
      // Comparing both streams shows that the message is sent once, as a warning, and that no
      // other text accompanies it.
      EXPECT_EQ(c.output, output.warnings);
      EXPECT_EQ(c.output, output.text);
    }
    EXPECT_EQ(0u, device.GetCounters().writeCalls);
  }
}

TEST(CKtFatPartitionFormatter, VolumeLabelEntry) {
  // Pairs of label given and label stored: 16 characters are cut to 11, and an empty label still
  // produces an entry with nothing but the attribute byte set.
  const std::pair<std::string, std::string> labels[] = {
      {"WinCE_1", "WinCE_1"}, {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJK"}, {"", ""}};
  for (const auto& [label, stored] : labels) {
    Card card(kVolumes[2]);
    card.formatter.SetFirstLabel(label);
    card.formatter.FormatFirstPartition();
    // Block 109 is the FAT12 volume's root directory: start 100, 1 reserved block and two FATs of
    // 4.
    EXPECT_EQ(Padded(LabelEntry(stored), 512), card.Block(100 + 1 + 2 * 4)) << "label " << label;
  }
}

TEST(CKtFatPartitionFormatter, SecondPartitionAndSlotBase) {
  // Two FAT32 partitions on a card of 300,000 blocks; the entries do not depend on the slot
  // base.
  for (int slotBase : {0, 1}) {
    MemoryBlockDevice device(512, 300000);
    CKtFatPartitionFormatter formatter(static_cast<uint8_t>(slotBase));
    formatter.SetDevice(&device);
    formatter.SetFirstLabel("WinCE_1");
    // The first partition ends at 2048 + 100000 = 102048, where the second begins, and the second
    // ends exactly at block 300,000, so neither is shortened.
    formatter.SetFirstStart(2048);
    formatter.SetFirstSize(100000);
    formatter.SetSecondLabel("WinCE_2");
    formatter.SetSecondStart(102048);
    formatter.SetSecondSize(197952);
    Entry first{};
    Entry second{};
    formatter.GetFirstPartitionEntry(first.data());
    formatter.GetSecondPartitionEntry(second.data());
    // Both reference disks use table slot 0, which puts their entry at byte 446 whichever
    // partition they describe.
    const CKtSDisk firstDisk(300000, 100000, 2048, 512, false, 0);
    const CKtSDisk secondDisk(300000, 197952, 102048, 512, false, 0);
    EXPECT_TRUE(
        std::equal(first.begin(), first.end(), firstDisk.GetPartitionSector().Data() + 446));
    EXPECT_TRUE(
        std::equal(second.begin(), second.end(), secondDisk.GetPartitionSector().Data() + 446));
    formatter.FormatSecondPartition();
    const uint32_t root = 102048 + 32 + 2 * secondDisk.GetVolume().fatSize;
    EXPECT_EQ(Padded(LabelEntry("WinCE_2"), 512), device.GetBlocks(root, 1));
    // Only the second partition was formatted, so the first one's boot block must still be empty.
    EXPECT_FALSE(device.IsBlockNonZero(2048));
  }
}

TEST(CKtFatPartitionFormatter, ImagesSpanBlocksSmallerThan512Bytes) {
  // FAT32 on 256-byte blocks: each image covers two blocks and the next write overlays the
  // second, so block 1 holds the start of FSInfo.
  MemoryBlockDevice device(256, 200000);
  CKtFatPartitionFormatter formatter(0);
  formatter.SetDevice(&device);
  formatter.SetFirstStart(100);
  formatter.SetFirstSize(190000);
  formatter.FormatFirstPartition();
  const CKtSDisk disk(200000, 190000, 100, 256, false, 0);
  const std::vector<uint8_t> boot = Bytes(disk.GetBootSector());
  const std::vector<uint8_t> fsInfo = Bytes(disk.GetFsInfoSector());
  EXPECT_EQ(std::vector<uint8_t>(boot.begin(), boot.begin() + 256), device.GetBlocks(100, 1));
  EXPECT_EQ(std::vector<uint8_t>(fsInfo.begin(), fsInfo.begin() + 256), device.GetBlocks(101, 1));
  EXPECT_EQ(std::vector<uint8_t>(boot.begin(), boot.begin() + 256), device.GetBlocks(106, 1));
  EXPECT_FALSE(device.IsBlockNonZero(109));
}

// What -verify compares a card with: the area a format would write, built without writing,
// byte for byte what the format then writes (each volume, blocks smaller than 512 bytes, and a
// second partition).
TEST(CKtFatPartitionFormatter, AreaIsWhatTheFormatWrites) {
  struct AreaCase {
    Volume volume;
    bool second;
  };
  std::vector<AreaCase> cases;
  for (const Volume& v : kVolumes) {
    cases.push_back({v, false});
    cases.push_back({v, true});
  }
  cases.push_back({{256, 200000, 100, 190000, 0, 0, 0}, false});
  for (const AreaCase& c : cases) {
    const Volume& v = c.volume;
    SCOPED_TRACE("volume at " + std::to_string(v.start) + " on " + std::to_string(v.deviceBlocks) +
                 " blocks of " + std::to_string(v.blockSize) + (c.second ? ", second" : ""));
    MemoryBlockDevice device(v.blockSize, v.deviceBlocks);
    CKtFatPartitionFormatter formatter(0);
    formatter.SetDevice(&device);
    formatter.SetFirstLabel("WinCE_1");
    formatter.SetSecondLabel("WinCE_2");
    if (c.second) {
      formatter.SetSecondStart(v.start);
      formatter.SetSecondSize(v.size);
    } else {
      formatter.SetFirstStart(v.start);
      formatter.SetFirstSize(v.size);
    }
    const FormattedArea area =
        c.second ? formatter.SecondPartitionArea() : formatter.FirstPartitionArea();
    EXPECT_EQ(0u, device.GetCounters().writeCalls);
    ASSERT_EQ(0u, area.bytes.size() % v.blockSize);
    const CKtSDisk disk(v.deviceBlocks, v.size, v.start, v.blockSize, false, 0);
    EXPECT_EQ(disk.GetVolume().reservedSectors, area.reservedBlocks);
    EXPECT_EQ(disk.GetFatType(), area.type);

    if (c.second) {
      formatter.FormatSecondPartition();
    } else {
      formatter.FormatFirstPartition();
    }
    const auto blocks = static_cast<uint32_t>(area.bytes.size() / v.blockSize);
    EXPECT_EQ(uint64_t{blocks}, device.GetCounters().blocksWritten);
    EXPECT_TRUE(area.bytes == device.GetBlocks(v.start, blocks));
  }
}

}  // namespace
