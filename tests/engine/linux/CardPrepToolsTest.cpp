// Cards laid out on the in-memory card, saved as image files and checked with the system's
// own tools: sfdisk reads the partition table, fsck.fat each FAT file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CardPrepHarness.h"
#include "FatCheck.h"
#include "RunTool.h"
#include "TempDir.h"

namespace {

// The partition's blocks as a file of their own, for fsck.fat.
std::string SavePartition(const MemoryBlockDevice& card, const EntryFields& entry,
                          const std::string& path) {
  // The stream closes when the function returns, so the file is complete before fsck.fat opens it.
  std::ofstream file(path, std::ios::binary);
  constexpr uint32_t kPiece = 2048;
  for (uint32_t done = 0; done < entry.count; done += kPiece) {
    // Copies 1 MiB at a time, so a large partition is never held in memory whole. A partition of
    // 3584 blocks goes out as 2048 and then 1536.
    const uint32_t count = std::min(kPiece, entry.count - done);
    const std::vector<uint8_t> bytes = card.GetBlocks(entry.start + done, count);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  return path;
}

// The partition lines of sfdisk --dump, as "start=..., size=..., type=...".
std::vector<std::string> TableLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    // Header lines such as "label: dos" have no space before the colon and are passed over.
    const size_t at = line.find(" : ");
    if (at == std::string::npos) {
      continue;
    }
    std::string fields = line.substr(at + 3);
    std::string packed;
    // sfdisk pads its numbers into columns; without the spaces "start=         256, size=
    // 3584" becomes "start=256,size=3584".
    for (char ch : fields) {
      if (ch != ' ') {
        packed += ch;
      }
    }
    lines.push_back(packed);
  }
  return lines;
}

class WithSystemTools : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("sfdisk") || !HaveTool("fsck.fat")) {
      // A skip in SetUp also keeps the test body from running, so a system without the tools
      // reports a skip and not a failure.
      GTEST_SKIP() << "sfdisk or fsck.fat not installed";
    }
  }
  TempDir dir;
};

TEST_F(WithSystemTools, TableAndFileSystemsOfFullLayouts) {
  struct Case {
    const char* what;
    uint32_t blockCount;
    int64_t firstPartitionMiB;
    std::vector<std::string> table;
    bool fat32;
  };
  // On the 6144-block card the third entry takes the last 2048 blocks, from 4096. The firmware
  // entry needs 4 reserved blocks and 2 for 1000 bytes, and its start, 3840, is the last multiple
  // of 256 that leaves room for those 6. The first FAT fills 256 up to there, 3584 blocks. In the
  // last case 64 MiB are 131072 blocks, and the second FAT runs from 131328 to the firmware entry
  // at 521984. It is listed last because it is the fourth table entry.
  const Case cases[] = {
      {"FAT12 on a 3 MiB card",
       6144,
       0,
       {"start=256,size=3584,type=1,bootable", "start=3840,size=6,type=53",
        "start=4096,size=2048,type=10"},
       false},
      {"FAT16 on a 16 MiB card",
       32768,
       0,
       {"start=256,size=30208,type=6,bootable", "start=30464,size=6,type=53",
        "start=30720,size=2048,type=10"},
       false},
      {"two FAT32 partitions on a 256 MiB card",
       524288,
       64,
       {"start=256,size=131072,type=b,bootable", "start=521984,size=6,type=53",
        "start=522240,size=2048,type=10", "start=131328,size=390656,type=b,bootable"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardPrepHarness card(c.blockCount);
    card.UseFirmware("firmware.sb", 1000);
    CKtCardPrep::Settings settings;
    settings.firstPartitionMiB = c.firstPartitionMiB;
    card.Run(settings);
    const std::string image = dir.File("card.img");
    card.card.SaveImage(image);

    const CommandResult table = RunTool("sfdisk --dump " + ShellQuote(image));
    EXPECT_EQ(table.status, 0) << table.output;
    EXPECT_EQ(TableLines(table.output), c.table) << table.output;

    const std::vector<uint8_t> mbr = card.Block(0);
    // The FAT partitions are entries 0 and 3, each with its expected label. Entry 3 is empty
    // unless a first partition size was set, hence the skip below.
    const std::pair<uint32_t, const char*> fats[] = {{0, "WinCE_1"}, {3, "WinCE_2"}};
    for (const auto& [index, label] : fats) {
      const EntryFields entry = EntryOf(mbr, index);
      if (entry.count == 0) {
        continue;
      }
      const std::string partition = SavePartition(card.card, entry, dir.File("partition.img"));
      const FsckFatReport check = CheckFatFile(partition, label);
      EXPECT_EQ(check.unexpected, std::vector<std::string>{}) << check.output;
      EXPECT_TRUE(check.labelComplaint) << check.output;
      // The free count complaint is expected for FAT32 and must be missing for FAT12 and FAT16, so
      // the check fails in either direction.
      EXPECT_EQ(!check.freeCountComplaint.empty(), c.fat32) << check.output;
      EXPECT_NE(check.summary.find(": 1 files, "), std::string::npos) << check.output;
    }
  }
}

}  // namespace
