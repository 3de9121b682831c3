// Formats FAT12, FAT16 and FAT32 volumes on the in-memory card, saves the card (with an MBR
// holding the formatter's entry) as an image file and lets the standard tools judge it:
// fsck.fat on the partition, mdir and minfo (mtools) on the image at the partition's offset.
//
// fsck.fat objects to two things the volumes hold on purpose, and only those are accepted:
// the volume label entry as written ("Volume label 'WinCE_1' stored in root directory is not
// valid.", since the label is lower case and padded with zero bytes), and on FAT32 the free
// cluster count left unknown in the FSInfo sector ("Free cluster summary uninitialized
// (should be N)").

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "CKtFatPartitionFormatter.h"
#include "CKtSDisk.h"
#include "FatCheck.h"
#include "Lines.h"
#include "MemoryBlockDevice.h"
#include "RunTool.h"
#include "TempDir.h"

namespace {

constexpr uint32_t kBlockSize = 512;

uint64_t DigitsOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits += c;
    }
  }
  return digits.empty() ? 0 : std::stoull(digits);
}

struct VolumeCase {
  const char* name;
  uint32_t deviceBlocks;
  uint32_t start;
  uint32_t size;
  const char* type;
  uint32_t clusters;  // data clusters of the volume
};

class FatVolumeValidation : public testing::TestWithParam<VolumeCase> {
 protected:
  void SetUp() override {
    if (!HaveTool("fsck.fat") || !HaveTool("mdir") || !HaveTool("minfo")) {
      GTEST_SKIP() << "fsck.fat, mdir or minfo is not installed; the volumes are not validated";
    }
    const VolumeCase& c = GetParam();
    MemoryBlockDevice card(kBlockSize, c.deviceBlocks);
    CKtFatPartitionFormatter formatter(0);
    formatter.SetDevice(&card);
    formatter.SetFirstLabel("WinCE_1");
    formatter.SetFirstStart(c.start);
    formatter.SetFirstSize(c.size);
    formatter.FormatFirstPartition();
    std::vector<uint8_t> mbr(kBlockSize, 0);
    formatter.GetFirstPartitionEntry(mbr.data() + 0x1BE);
    mbr[0x1FE] = 0x55;
    mbr[0x1FF] = 0xAA;
    card.SetBytes(0, mbr);

    image_ = dir_.File("card.img");
    card.SaveImage(image_);
    // The partition alone for fsck.fat: the written start of the volume, then the data
    // clusters, which the format leaves as the card held them (zero here).
    const CKtSDisk disk(c.deviceBlocks, c.size, c.start, kBlockSize, false, 0);
    const uint64_t written =
        uint64_t{disk.GetVolume().RootDirStart() + disk.GetRootDirSectors()} * kBlockSize;
    partition_ =
        dir_.WriteFile("partition.img", card.GetBytes(uint64_t{c.start} * kBlockSize, written));
    std::filesystem::resize_file(partition_, uint64_t{c.size} * kBlockSize);
  }

  std::string Mtools(const std::string& tool) const {
    return "MTOOLS_SKIP_CHECK=1 " + tool + " -i " +
           ShellQuote(image_ + "@@" + std::to_string(uint64_t{GetParam().start} * kBlockSize)) +
           " ::";
  }

  TempDir dir_;
  std::string image_;
  std::string partition_;
};

TEST_P(FatVolumeValidation, FsckFindsOnlyTheAcceptedComplaints) {
  const VolumeCase& c = GetParam();
  const FsckFatReport fsck = CheckFatFile(partition_, "WinCE_1");
  const bool fat32 = std::string(c.type) == "FAT32";
  EXPECT_EQ(fsck.unexpected, std::vector<std::string>{}) << fsck.output;
  // In use: the FAT32 root directory's cluster.
  EXPECT_EQ(fsck.summary, partition_ + ": 1 files, " + (fat32 ? "1/" : "0/") +
                              std::to_string(c.clusters) + " clusters")
      << fsck.output;
  EXPECT_TRUE(fsck.labelComplaint) << fsck.output;
  EXPECT_EQ(fsck.freeCountComplaint, fat32 ? "Free cluster summary uninitialized (should be " +
                                                 std::to_string(c.clusters - 1) + ")"
                                           : "")
      << fsck.output;
  EXPECT_EQ(1, fsck.status) << "exit status 1: errors found (the accepted ones), nothing changed";
}

TEST_P(FatVolumeValidation, MtoolsShowLabelAndSizes) {
  const VolumeCase& c = GetParam();
  const CommandResult mdir = RunTool(Mtools("mdir"));
  ASSERT_EQ(0, mdir.status) << mdir.output;
  EXPECT_NE(std::string::npos, mdir.output.find(" Volume in drive : is WinCE_1\n")) << mdir.output;
  EXPECT_NE(std::string::npos, mdir.output.find("No files")) << mdir.output;
  const CKtSDisk disk(c.deviceBlocks, c.size, c.start, kBlockSize, false, 0);
  const uint32_t clusterBytes = disk.GetVolume().sectorsPerCluster * kBlockSize;
  const bool fat32 = std::string(c.type) == "FAT32";
  const uint64_t freeClusters = fat32 ? c.clusters - 1 : c.clusters;
  for (const std::string& line : Lines(mdir.output)) {
    if (line.find("bytes free") != std::string::npos) {
      EXPECT_EQ(freeClusters * clusterBytes, DigitsOf(line));
    }
  }

  const CommandResult minfo = RunTool(Mtools("minfo"));
  ASSERT_EQ(0, minfo.status) << minfo.output;
  const std::string total = c.size < 65536 ? "small size: " + std::to_string(c.size) + " sectors"
                                           : "big size: " + std::to_string(c.size) + " sectors";
  const std::string fatSize = fat32
                                  ? "Big fatlen=" + std::to_string(disk.GetVolume().fatSize)
                                  : "sectors per fat: " + std::to_string(disk.GetVolume().fatSize);
  for (const std::string& expected :
       {std::string("disk type=\"") + c.type + "   \"", total, fatSize,
        "cluster size: " + std::to_string(disk.GetVolume().sectorsPerCluster) + " sectors",
        "hidden sectors: " + std::to_string(c.start),
        "heads: " + std::to_string(disk.GetGeometry().heads),
        "sectors per track: " + std::to_string(disk.GetGeometry().sectorsPerTrack)}) {
    EXPECT_NE(std::string::npos, minfo.output.find(expected + "\n")) << expected << "\n"
                                                                     << minfo.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, FatVolumeValidation,
                         testing::Values(VolumeCase{"Fat12", 8192, 100, 8000, "FAT12", 994},
                                         VolumeCase{"Fat16", 20480, 256, 20000, "FAT16", 19811},
                                         VolumeCase{"Fat32", 200000, 256, 190000, "FAT32", 94244},
                                         VolumeCase{"Fat32Large", 7744512, 256, 7700000, "FAT32",
                                                    960617}),
                         [](const testing::TestParamInfo<VolumeCase>& volume) {
                           return std::string(volume.param.name);
                         });

}  // namespace
