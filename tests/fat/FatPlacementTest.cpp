#include "FatPlacement.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FatNames.h"
#include "FatVolumeParameters.h"
#include "KtLittleEndian.h"

namespace {

// The volumes of the 3, 16 and 64 MiB cards: FAT12 with 4 KiB clusters, FAT16 and FAT32 with
// 512-byte clusters.
FatVolumeParameters Volume(FatType type) {
  const uint32_t blocks = type == FatType::kFat12 ? 1536 : type == FatType::kFat16 ? 36352 : 126464;
  return *fat_volume::Compute(type, blocks, 512);
}

const std::array<uint8_t, 32> kLabel = {'W', 'i', 'n', 'C', 'E', '_', '1', 0, 0, 0, 0, 0x08};

FatFile File(const std::string& path, std::size_t bytes) {
  std::vector<uint8_t> data(bytes);
  for (std::size_t at = 0; at < bytes; ++at) {
    data[at] = static_cast<uint8_t>(at * 7 + path.size());
  }
  return {path, data, "source of " + path};
}

FatPlacement Place(FatType type, const std::vector<FatFile>& files) {
  return fat_placement::Place(Volume(type), kLabel.data(), files,
                              FatTimestamp{0x5A21, 0x6B3D, 100});
}

// Entry `cluster` of a FAT copy's lead.
uint32_t FatEntry(FatType type, const std::vector<uint8_t>& fat, uint32_t cluster) {
  switch (type) {
    case FatType::kFat12: {
      const uint16_t pair = le::Get16(fat.data() + cluster * 3 / 2);
      return cluster % 2 == 0 ? pair & 0x0FFF : pair >> 4;
    }
    case FatType::kFat16:
      return le::Get16(fat.data() + cluster * 2);
    case FatType::kFat32:
      return le::Get32(fat.data() + cluster * 4);
  }
  return 0;
}

// The 32-byte entry at `index` of a folder's image.
const uint8_t* Entry(const std::vector<uint8_t>& image, std::size_t index) {
  return image.data() + index * 32;
}

uint32_t FirstCluster(const uint8_t* entry) {
  return le::Get16(entry + 20) << 16 | le::Get16(entry + 26);
}

std::string Name(const uint8_t* entry) { return std::string(entry, entry + 11); }

const FatPlacedRun& RunOf(const FatPlacement& placement, const std::string& path) {
  for (const FatPlacedRun& run : placement.runs) {
    if (run.path == path) {
      return run;
    }
  }
  throw std::runtime_error("no run " + path);
}

class FatPlacementTypes : public testing::TestWithParam<FatType> {};

// Clusters from the first free one on in the order the paths make them, one run each, chained
// in the FAT; the folder's "." and ".."; the entries' names, sizes and clusters.
TEST_P(FatPlacementTypes, ClustersFromTheFirstFreeOneChainedInTheFat) {
  const FatType type = GetParam();
  const FatVolumeParameters volume = Volume(type);
  const uint32_t clusterBytes = volume.sectorsPerCluster * 512;
  const std::vector<FatFile> files = {File("serial.txt", 8),
                                      File("a/b/Long Name 1.bin", 2 * clusterBytes + 1),
                                      File("a/empty", 0), File("z.txt", clusterBytes)};
  const FatPlacement placement = Place(type, files);
  const bool fat32 = type == FatType::kFat32;
  const uint32_t first = fat32 ? 3 : 2;  // a FAT32 root folder holds cluster 2
  const uint32_t eoc = type == FatType::kFat12   ? 0xFFF
                       : type == FatType::kFat16 ? 0xFFFF
                                                 : 0x0FFFFFFF;
  // serial.txt, a, a/b, a/b/Long Name 1.bin (3 clusters), z.txt; a/empty has none.
  const uint32_t serial = first, a = first + 1, b = first + 2, large = first + 3, z = first + 6;
  const std::vector<uint32_t> chain = {eoc, eoc, eoc, large + 1, large + 2, eoc, eoc};
  for (uint32_t index = 0; index < chain.size(); ++index) {
    EXPECT_EQ(chain[index], FatEntry(type, placement.fatLead, first + index)) << first + index;
  }
  EXPECT_EQ(0u, FatEntry(type, placement.fatLead, z + 1)) << "free behind the last";
  EXPECT_EQ(0u, placement.fatLead.size() % 512);
  EXPECT_EQ(0xF8u, placement.fatLead[0]);
  if (fat32) {
    EXPECT_EQ(0x0FFFFFFFu, FatEntry(type, placement.fatLead, 2)) << "the root folder's one cluster";
  }

  const uint32_t dataStart = fat_placement::DataStart(volume);
  const auto blockOf = [&](uint32_t cluster) {
    return dataStart + (cluster - 2) * volume.sectorsPerCluster;
  };
  const FatPlacedRun& largeRun = RunOf(placement, "a/b/Long Name 1.bin");
  EXPECT_EQ(blockOf(large), largeRun.firstBlock);
  EXPECT_EQ(3 * volume.sectorsPerCluster, largeRun.blocks);
  EXPECT_EQ(&files[1].bytes, largeRun.fileBytes) << "the file's own bytes, not a copy";
  const std::vector<uint8_t> image = fat_placement::RunImage(largeRun, 512);
  ASSERT_EQ(3u * clusterBytes, image.size());
  EXPECT_TRUE(std::equal(files[1].bytes.begin(), files[1].bytes.end(), image.begin()));
  EXPECT_TRUE(std::all_of(image.begin() + static_cast<std::ptrdiff_t>(files[1].bytes.size()),
                          image.end(), [](uint8_t byte) { return byte == 0; }));
  EXPECT_EQ(blockOf(z), RunOf(placement, "z.txt").firstBlock);
  EXPECT_EQ(5u, placement.runs.size()) << "no run for the empty file";
  for (std::size_t index = 1; index < placement.runs.size(); ++index) {
    EXPECT_LT(placement.runs[index - 1].firstBlock, placement.runs[index].firstBlock);
  }

  // The root folder: the label, then serial.txt, a and z.txt, all without long names.
  EXPECT_EQ(fat32 ? clusterBytes : volume.rootDirSectors * 512u, placement.root.size());
  EXPECT_TRUE(std::equal(kLabel.begin(), kLabel.end(), placement.root.begin()));
  EXPECT_EQ("SERIAL  TXT", Name(Entry(placement.root, 1)));
  EXPECT_EQ(0x20, Entry(placement.root, 1)[11]);
  EXPECT_EQ(fat_names::kLowerBase | fat_names::kLowerExtension, Entry(placement.root, 1)[12]);
  EXPECT_EQ(serial, FirstCluster(Entry(placement.root, 1)));
  EXPECT_EQ(8u, le::Get32(Entry(placement.root, 1) + 28));
  EXPECT_EQ("A          ", Name(Entry(placement.root, 2)));
  EXPECT_EQ(0x10, Entry(placement.root, 2)[11]);
  EXPECT_EQ(a, FirstCluster(Entry(placement.root, 2)));
  EXPECT_EQ("Z       TXT", Name(Entry(placement.root, 3)));
  EXPECT_EQ(0, Entry(placement.root, 4)[0]) << "the end of the folder";

  // a: ".", "..", b, empty; a/b: ".", "..", two long-name entries, the file.
  const std::vector<uint8_t>& folderA = RunOf(placement, "a/").image;
  EXPECT_EQ(".          ", Name(Entry(folderA, 0)));
  EXPECT_EQ(a, FirstCluster(Entry(folderA, 0)));
  EXPECT_EQ("..         ", Name(Entry(folderA, 1)));
  EXPECT_EQ(0u, FirstCluster(Entry(folderA, 1))) << "the root folder is cluster 0 to \"..\"";
  EXPECT_EQ(b, FirstCluster(Entry(folderA, 2)));
  EXPECT_EQ("EMPTY      ", Name(Entry(folderA, 3)));
  EXPECT_EQ(0u, FirstCluster(Entry(folderA, 3)));
  EXPECT_EQ(0u, le::Get32(Entry(folderA, 3) + 28));
  const std::vector<uint8_t>& folderB = RunOf(placement, "a/b/").image;
  EXPECT_EQ(a, FirstCluster(Entry(folderB, 1)));
  EXPECT_EQ(0x42, Entry(folderB, 2)[0]);
  EXPECT_EQ(0x01, Entry(folderB, 3)[0]);
  EXPECT_EQ("LONGNA~1BIN", Name(Entry(folderB, 4)));
  EXPECT_EQ(fat_names::Checksum(
                fat_names::ShortName{'L', 'O', 'N', 'G', 'N', 'A', '~', '1', 'B', 'I', 'N'}),
            Entry(folderB, 2)[13]);
  EXPECT_EQ(large, FirstCluster(Entry(folderB, 4)));
  EXPECT_EQ(2 * clusterBytes + 1, le::Get32(Entry(folderB, 4) + 28));
  EXPECT_EQ(clusterBytes, folderB.size());
}

// The time of the run in every entry, and where it lies, for a check that cannot know it.
TEST_P(FatPlacementTypes, TheRunsTimeInEveryEntryAndWhereItLies) {
  const FatPlacement placement = Place(GetParam(), {File("a/b.txt", 3)});
  const uint8_t* entry = Entry(placement.root, 1);
  EXPECT_EQ(100, entry[13]);
  EXPECT_EQ(0x6B3D, le::Get16(entry + 14));
  EXPECT_EQ(0x5A21, le::Get16(entry + 16));
  EXPECT_EQ(0x5A21, le::Get16(entry + 18));
  EXPECT_EQ(0x6B3D, le::Get16(entry + 22));
  EXPECT_EQ(0x5A21, le::Get16(entry + 24));
  const TimeFields inRoot = {{32 + 13, 32 + 20}, {32 + 22, 32 + 26}};
  EXPECT_EQ(inRoot, placement.rootTimeFields);
  const TimeFields inFolder = {{13, 20}, {22, 26}, {45, 52}, {54, 58}, {77, 84}, {86, 90}};
  EXPECT_EQ(inFolder, RunOf(placement, "a/").timeFields);
}

// Files that fill the free clusters exactly fit; one byte more is refused with one line.
TEST_P(FatPlacementTypes, FilesUpToTheFreeClusters) {
  const FatType type = GetParam();
  const FatVolumeParameters volume = Volume(type);
  const uint64_t clusterBytes = volume.sectorsPerCluster * 512ull;
  const uint64_t free =
      (fat_placement::DataClusters(volume) - (type == FatType::kFat32 ? 1 : 0)) * clusterBytes;
  const FatPlacement full =
      Place(type, {File("a.bin", clusterBytes), File("b.bin", free - clusterBytes)});
  EXPECT_EQ(free / 512, full.runs[0].blocks + full.runs[1].blocks);
  const uint32_t end = full.runs[1].firstBlock + full.runs[1].blocks;
  EXPECT_LE(end, volume.partitionBlocks);
  EXPECT_LT(volume.partitionBlocks - end, volume.sectorsPerCluster)
      << "the last cluster is the partition's last whole one";
  try {
    Place(type, {File("a.bin", clusterBytes), File("b.bin", free - clusterBytes + 1)});
    FAIL() << "one byte more than the free clusters was placed";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ("cannot put source of b.bin at b.bin: the files put need more than the " +
                  std::to_string(free) + " bytes free in the FAT partition",
              std::string(error.what()));
  }
}

INSTANTIATE_TEST_SUITE_P(Types, FatPlacementTypes,
                         testing::Values(FatType::kFat12, FatType::kFat16, FatType::kFat32),
                         [](const testing::TestParamInfo<FatType>& param) {
                           return param.param == FatType::kFat12   ? std::string("FAT12")
                                  : param.param == FatType::kFat16 ? std::string("FAT16")
                                                                   : std::string("FAT32");
                         });

// A FAT12 or FAT16 root folder holds 512 entries, the label among them; a FAT32 one grows by a
// cluster chained behind cluster 2.
TEST(FatPlacement, TheRootFolderFillsUpOrGrows) {
  std::vector<FatFile> files;
  for (int index = 1; index <= 511; ++index) {
    files.push_back(File("F" + std::to_string(index), 1));
  }
  EXPECT_NO_THROW(Place(FatType::kFat16, files));
  files.push_back(File("F512", 1));
  try {
    Place(FatType::kFat16, files);
    FAIL() << "513 entries in the root folder";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ("cannot put source of F512 at F512: the root folder holds at most 512 entries",
              std::string(error.what()));
  }

  // 16 entries fill a 512-byte cluster: the label and 15 files; the 16th takes cluster 3.
  std::vector<FatFile> sixteen(files.begin(), files.begin() + 16);
  const FatPlacement grown = Place(FatType::kFat32, sixteen);
  EXPECT_EQ(3u, FatEntry(FatType::kFat32, grown.fatLead, 2));
  EXPECT_EQ(0x0FFFFFFFu, FatEntry(FatType::kFat32, grown.fatLead, 3));
  const FatPlacedRun& root = RunOf(grown, "/");
  EXPECT_EQ(3u, root.firstCluster);
  EXPECT_EQ("F16        ", Name(Entry(root.image, 0)));
  EXPECT_EQ(19u, FirstCluster(Entry(root.image, 0))) << "behind F1 to F15";
  EXPECT_EQ(4u, RunOf(grown, "F1").firstCluster);
}

// Short names are given within each folder: the names that are short names first, so that a
// numeric tail never takes one of them.
TEST(FatPlacement, ANumericTailLeavesTheNamesGivenAsShortNames) {
  const FatPlacement placement =
      Place(FatType::kFat16, {File("longfilename.txt", 1), File("LONGFI~1.TXT", 1)});
  EXPECT_EQ("LONGFI~2TXT", Name(Entry(placement.root, 3)));
  EXPECT_EQ("LONGFI~1TXT", Name(Entry(placement.root, 4)));
}

// FAT readers fold the case of every letter, not of ASCII alone: "é.txt" and "É.txt" are one
// path, and the second file would never be read at its path.
TEST(FatPlacement, TwoFilesAtOnePathWhoseNamesDifferInTheCaseOfALetterBeyondAscii) {
  for (const auto& [a, b] : {std::pair{"\u00e9.txt", "\u00c9.txt"},
                             std::pair{"\u00e4\u00f6/y.txt", "\u00c4\u00d6/y.txt"},
                             std::pair{"\u0434\u0430.txt", "\u0414\u0410.txt"}}) {
    EXPECT_THROW(Place(FatType::kFat16, {File(a, 1), File(b, 1)}), std::runtime_error) << b;
  }
}

}  // namespace
