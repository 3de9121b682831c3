// Formats FAT12, FAT16 and FAT32 volumes on the in-memory card, saves the card (with an MBR
// holding the formatter's entry) as an image file and lets the standard tools judge it:
// fsck.fat on the partition, mdir and minfo (mtools) on the image at the partition's offset.
//
// fsck.fat objects to two things the volumes hold on purpose, and only those are accepted:
// the volume label entry as written ("Volume label 'WinCE_1' stored in root directory is not
// valid.", since the label is lower case and padded with zero bytes), and on FAT32 the free
// cluster count left unknown in the FSInfo sector ("Free cluster summary uninitialized
// (should be N)").

#ifndef _WIN32  // fsck.fat and mtools are run on Linux only

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "CKtFatPartitionFormatter.h"
#include "CKtSDisk.h"
#include "MemoryBlockDevice.h"
#include "TempDir.h"

namespace {

constexpr uint32_t kBlockSize = 512;

struct CommandResult {
  int status;
  std::string output;
};

CommandResult RunCommand(const std::string& command) {
  CommandResult result{-1, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  std::array<char, 4096> buffer{};
  while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
    result.output += buffer.data();
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The tool's path, looked up in PATH and in the system directories; empty when missing.
std::string FindTool(const std::string& name) {
  std::string directories = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  directories += ":/usr/sbin:/sbin:/usr/bin";
  std::stringstream stream(directories);
  for (std::string directory; std::getline(stream, directory, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(directory) / name;
    if (!directory.empty() && std::filesystem::exists(candidate)) {
      return candidate.string();
    }
  }
  return "";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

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
    fsck_ = FindTool("fsck.fat");
    mdir_ = FindTool("mdir");
    minfo_ = FindTool("minfo");
    if (fsck_.empty() || mdir_.empty() || minfo_.empty()) {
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
    const uint64_t written = uint64_t{disk.GetVolume().RootDirStart() + disk.GetRootDirSectors()} * kBlockSize;
    partition_ = dir_.WriteFile("partition.img", card.GetBytes(uint64_t{c.start} * kBlockSize, written));
    std::filesystem::resize_file(partition_, uint64_t{c.size} * kBlockSize);
  }

  std::string Mtools(const std::string& tool) const {
    return "MTOOLS_SKIP_CHECK=1 " + tool + " -i '" + image_ + "@@" +
           std::to_string(uint64_t{GetParam().start} * kBlockSize) + "' ::";
  }

  TempDir dir_;
  std::string fsck_;
  std::string mdir_;
  std::string minfo_;
  std::string image_;
  std::string partition_;
};

TEST_P(FatVolumeValidation, FsckFindsOnlyTheAcceptedComplaints) {
  const VolumeCase& c = GetParam();
  const CommandResult fsck = RunCommand(fsck_ + " -n '" + partition_ + "'");
  const bool fat32 = std::string(c.type) == "FAT32";
  const std::vector<std::string> accepted = {
      "Volume label 'WinCE_1' stored in root directory is not valid.",
      "  Auto-removing label.",  // what fsck would do about it; -n leaves the volume as it is
      "Free cluster summary uninitialized (should be " + std::to_string(c.clusters - 1) + ")",
      "Leaving filesystem unchanged.",
  };
  const std::string summary = partition_ + ": 1 files, " + (fat32 ? "1/" : "0/") + std::to_string(c.clusters) +
                              " clusters";  // in use: the FAT32 root directory's cluster
  bool labelComplaint = false;
  bool freeCountComplaint = false;
  bool summaryLine = false;
  for (const std::string& line : Lines(fsck.output)) {
    if (line.empty() || line.rfind("fsck.fat ", 0) == 0) {  // the version banner
      continue;
    }
    if (line == summary) {
      summaryLine = true;
      continue;
    }
    const auto known = std::find(accepted.begin(), accepted.end(), line);
    EXPECT_NE(accepted.end(), known) << "fsck.fat: " << line;
    labelComplaint |= line == accepted[0];
    freeCountComplaint |= line == accepted[2];
  }
  EXPECT_TRUE(summaryLine) << "expected: " << summary << "\n" << fsck.output;
  EXPECT_TRUE(labelComplaint) << fsck.output;
  EXPECT_EQ(fat32, freeCountComplaint) << fsck.output;
  EXPECT_EQ(1, fsck.status) << "exit status 1: errors found (the accepted ones), nothing changed";
}

TEST_P(FatVolumeValidation, MtoolsShowLabelAndSizes) {
  const VolumeCase& c = GetParam();
  const CommandResult mdir = RunCommand(Mtools(mdir_));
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

  const CommandResult minfo = RunCommand(Mtools(minfo_));
  ASSERT_EQ(0, minfo.status) << minfo.output;
  const std::string total = c.size < 65536 ? "small size: " + std::to_string(c.size) + " sectors"
                                           : "big size: " + std::to_string(c.size) + " sectors";
  const std::string fatSize = fat32 ? "Big fatlen=" + std::to_string(disk.GetVolume().fatSize)
                                    : "sectors per fat: " + std::to_string(disk.GetVolume().fatSize);
  for (const std::string& expected :
       {std::string("disk type=\"") + c.type + "   \"", total, fatSize,
        "cluster size: " + std::to_string(disk.GetVolume().sectorsPerCluster) + " sectors",
        "hidden sectors: " + std::to_string(c.start), "heads: " + std::to_string(disk.GetGeometry().heads),
        "sectors per track: " + std::to_string(disk.GetGeometry().sectorsPerTrack)}) {
    EXPECT_NE(std::string::npos, minfo.output.find(expected + "\n")) << expected << "\n" << minfo.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, FatVolumeValidation,
                         testing::Values(VolumeCase{"Fat12", 8192, 100, 8000, "FAT12", 994},
                                         VolumeCase{"Fat16", 20480, 256, 20000, "FAT16", 19811},
                                         VolumeCase{"Fat32", 200000, 256, 190000, "FAT32", 94244},
                                         VolumeCase{"Fat32Large", 7744512, 256, 7700000, "FAT32", 960617}),
                         [](const testing::TestParamInfo<VolumeCase>& volume) { return std::string(volume.param.name); });

}  // namespace

#endif  // _WIN32
