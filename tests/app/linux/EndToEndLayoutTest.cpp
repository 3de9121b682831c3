// Full layouts through the built program on sparse card image files, judged with sfdisk,
// fsck.fat, mtools, e2fsck and cmp, and by the bytes of the blocks the boot ROM reads.

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "EndToEndFixture.h"

namespace {

using e2e::TableEntry;

constexpr uint32_t kFirmwareBytes = 300000;  // 586 blocks
constexpr uint32_t kFirmwareBlocks = 586;
constexpr uint32_t kCard64 = 0x20000;   // blocks of a 64 MiB card
constexpr uint32_t kCard256 = 0x80000;  // blocks of a 256 MiB card

const std::string kLdt = "Writing LDT...\n";
const std::string kFirmware = "Writing firmware...\n";
const std::string kMbr = "Writing MBR...\n";
const std::string kFirstFat = "Writing first FAT partition (internal)...\n";
const std::string kSecondFat = "Writing second FAT partition (extra)...\n";
const std::string kExtra = "Writing Extra Data ...\n";
const std::string kDone = "done!\r\n\r\n";

struct FatVolume {
  uint32_t start;
  uint32_t blocks;
  const char* label;
};

struct ConfigRecord {
  uint32_t block;
  uint32_t primaryTag;  // 1: single copy, 0x50: redundant boot
  uint32_t first1;
  uint32_t first2;
};

struct LayoutCase {
  const char* name;
  uint32_t cardBlocks;
  std::vector<std::string> options;
  uint32_t extraBlocks;           // the "extra blocks" line
  uint32_t ext3MiB;               // an extra image of this size (0: none)
  std::string lines;              // everything after the firmware lines
  std::vector<TableEntry> table;  // empty: block 0 carries no partition table
  std::vector<FatVolume> fats;
  std::vector<uint32_t> copies;  // blocks of the firmware copies
  uint32_t ldtDataStart;         // 0: block 1 stays zero
  std::vector<ConfigRecord> configs;
  uint32_t extraStart;  // where the extra image goes
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class FullLayout : public EndToEndTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(FullLayout, CardHoldsTheLayoutTheToolsAccept) {
  const LayoutCase& c = GetParam();
  const std::string card = Path("card.img");
  const std::string firmware = Firmware("firmware.sb", kFirmwareBytes);
  std::vector<std::string> options = {"-f", firmware, "-d",
                                      card, "-size",  std::to_string(c.cardBlocks / 2) + "K"};
  std::string ext3;
  if (c.ext3MiB != 0) {
    ext3 = e2e::MakeExt3(Path("root.ext3"), c.ext3MiB, "extra partition\n");
    options.insert(options.end(), {"-e", ext3});
  }
  options.insert(options.end(), c.options.begin(), c.options.end());

  const CommandResult run = e2e::RunCardPrep(options);
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(DriveLines(card, c.cardBlocks) + FirmwareLines(kFirmwareBytes, c.extraBlocks) + c.lines,
            run.output);

  if (c.table.empty()) {
    const std::vector<uint8_t> zero(0x40, 0);
    EXPECT_EQ(zero, e2e::ReadBytes(card, 0x1BE, 0x40)) << "no partition table in block 0";
  } else {
    EXPECT_EQ(c.table, e2e::ReadTable(card));
  }
  for (const FatVolume& fat : c.fats) {
    EXPECT_EQ("", e2e::CheckFatVolume(card, fat.start, fat.blocks, fat.label)) << fat.label;
  }
  for (const uint32_t copy : c.copies) {
    EXPECT_EQ("", e2e::CheckFileAt(card, copy, firmware)) << "firmware copy at block " << copy;
  }
  const bool fatFromBlockZero =
      !c.fats.empty() && c.fats.front().start == 0;  // block 1 is its FSInfo
  if (!fatFromBlockZero) {
    EXPECT_EQ(c.ldtDataStart != 0 ? LdtBlock(c.ldtDataStart) : std::vector<uint8_t>(e2e::kBlock, 0),
              Block(card, 1));
  }
  for (const ConfigRecord& config : c.configs) {
    EXPECT_EQ(ConfigBlock(config.primaryTag, config.primaryTag == 1 ? 2 : 0x60, config.first1,
                          config.first2, kFirmwareBlocks),
              Block(card, config.block))
        << "config block at " << config.block;
  }
  if (!ext3.empty()) {
    EXPECT_EQ("", e2e::CheckFileAt(card, c.extraStart, ext3));
    EXPECT_EQ("", e2e::CheckExt3(card, c.extraStart, c.ext3MiB * 2048u));
  }
}

// Default targets on 64 MiB: the extra region is the last 2048 blocks (block 129,024 on), the
// firmware region 586 + 1461 + 4 blocks aligned down below it, the FAT partition from block 256.
const LayoutCase kLayouts[] = {
    {"Both",
     kCard64,
     {},
     1461,
     0,
     kLdt + kFirmware + kFirstFat + kMbr + kDone,
     {{1, 256, 126464, "b"}, {2, 126720, 2051, "53"}, {3, 129024, 2048, "10"}},
     {{256, 126464, "WinCE_1"}},
     {126724},
     126724,
     {{126720, 1, 126724, 126724}},
     0},
    {"Jq1",
     kCard64,
     {"-JQ1"},
     1461,
     0,
     kLdt + kFirmware + kFirstFat + kMbr + kDone,
     {{1, 256, 126464, "b"}, {3, 129024, 2048, "10"}},
     {{256, 126464, "WinCE_1"}},
     {126724},
     126724,
     {{126720, 1, 126724, 126724}},
     0},
    {"Jq2",
     kCard64,
     {"-JQ2"},
     1461,
     0,
     kLdt + kFirmware + kFirstFat + kMbr + kDone,
     {{1, 256, 126464, "b"}, {2, 126720, 2051, "53"}, {3, 129024, 2048, "10"}},
     {{256, 126464, "WinCE_1"}},
     {126724},
     0,
     {{126720, 1, 126724, 126724}},
     0},
    // Two copies and one config block: 2 x 586 + 1 + 1461 blocks below the extra region.
    {"Redundant",
     kCard64,
     {"-redundant_boot"},
     1461,
     0,
     kFirmware + kFirstFat + kMbr + kDone,
     {{1, 256, 125952, "b"}, {2, 126208, 2634, "53"}, {3, 129024, 2048, "10"}},
     {{256, 125952, "WinCE_1"}},
     {126209, 126795},
     0,
     {{126208, 0x50, 126209, 126795}},
     0},
    // No MBR: the FAT partition from block 0, the config block in the card's last block.
    {"Bcb",
     kCard64,
     {"-bcb"},
     1461,
     0,
     kFirmware + kFirstFat + kDone,
     {},
     {{0, 125951, "WinCE_1"}},
     {126208, 126794},
     0,
     {{kCard64 - 1, 0x50, 126208, 126794}},
     0},
    // The second FAT partition from right behind the first up to the firmware region, in entry 4.
    {"TwoFat",
     kCard256,
     {"-p", "64"},
     1461,
     0,
     kLdt + kFirmware + kFirstFat + kSecondFat + kMbr + kDone,
     {{1, 256, 131072, "b"},
      {2, 519936, 2051, "53"},
      {3, 522240, 2048, "10"},
      {4, 131328, 388608, "b"}},
     {{256, 131072, "WinCE_1"}, {131328, 388608, "WinCE_2"}},
     {519940},
     519940,
     {{519936, 1, 519940, 519940}},
     0},
    // -n: the entry stays in the table, the blocks of the partition are not touched.
    {"NoFormat",
     kCard64,
     {"-n"},
     1461,
     0,
     kLdt + kFirmware + kMbr + kDone,
     {{1, 256, 126464, "b"}, {2, 126720, 2051, "53"}, {3, 129024, 2048, "10"}},
     {},
     {126724},
     126724,
     {{126720, 1, 126724, 126724}},
     0},
    // A 4 MiB ext3 image: the extra region is 5 MiB (10,240 blocks) at the card's end.
    {"ExtraImage",
     kCard64,
     {"-a"},
     1461,
     4,
     kLdt + kFirmware + kFirstFat + kMbr + kExtra +
         "write 25%\rwrite 50%\rwrite 75%\rwrite 100%\r" + kDone,
     {{1, 256, 118272, "b"}, {2, 118528, 2051, "53"}, {3, 120832, 10240, "10"}},
     {{256, 118272, "WinCE_1"}},
     {118532},
     118532,
     {{118528, 1, 118532, 118532}},
     120832},
    // Kestal and Loram: firmware region at blocks 2 to 0x2FFFF, a file without a Windows CE name
    // at block 6, the FAT partitions from block 0x30000 up to the extra region's aligned start.
    {"Kestal",
     kCard256,
     {"-kestal", "-x", "16"},
     0,
     0,
     kFirmware + kFirstFat + kMbr + kDone,
     {{1, 2, 196606, "0"}, {2, 196608, 325632, "b"}, {3, 522240, 2048, "10"}},
     {{196608, 325632, "WinCE_1"}},
     {6},
     0,
     {},
     0},
    {"LoramTwoFat",
     kCard256,
     {"-loram", "-p", "64"},
     0,
     0,
     kFirmware + kFirstFat + kSecondFat + kMbr + kDone,
     {{1, 2, 196606, "0"}, {2, 196608, 131072, "b"}, {3, 327680, 194560, "b"}},
     {{196608, 131072, "WinCE_1"}, {327680, 194560, "WinCE_2"}},
     {6},
     0,
     {},
     0},
};

INSTANTIATE_TEST_SUITE_P(Cards, FullLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& param) {
                           return param.param.name;
                         });

// Cards whose first partition lies a little above 131,072 or 262,144 blocks, where the cluster
// size of the FAT32 table would leave fewer than the 65,525 clusters a FAT32 volume must have
// (fsck.fat warns, and the FAT definition would take the volume for FAT16): the volume is
// made with the next smaller cluster size, and fsck.fat and mtools accept it without a word.
TEST_F(EndToEndTest, Fat32VolumesJustAboveATableStepHaveEnoughClusters) {
  const std::string firmware = Firmware("fw.sb", kFirmwareBytes);
  for (const char* size : {"67968K", "133792K"}) {
    SCOPED_TRACE(size);
    const std::string card = Path(std::string("card-") + size + ".img");
    const CommandResult run = e2e::RunCardPrep({"-a", "-f", firmware, "-d", card, "-size", size});
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<TableEntry> table = e2e::ReadTable(card);
    ASSERT_FALSE(table.empty());
    ASSERT_EQ("b", table[0].type);
    EXPECT_EQ("", e2e::CheckFatVolume(card, table[0].start, table[0].size, "WinCE_1"));
  }
}

TEST_F(EndToEndTest, NoFormatLeavesTheFatBlocksAsTheyWere) {
  const std::string card = Path("card.img");
  const std::string firmware = Firmware("firmware.sb", kFirmwareBytes);
  ASSERT_EQ(0, e2e::RunCardPrep({"-f", firmware, "-d", card, "-size", "64M", "-n"}).status);
  const std::vector<uint8_t> zero(64 * e2e::kBlock, 0);
  EXPECT_EQ(zero, e2e::ReadBytes(card, 256 * e2e::kBlock, zero.size()))
      << "boot sector and FAT not written";
}

// Windows CE images go to the block their name selects; the placement line comes before the
// firmware phase.
struct PlacementCase {
  const char* name;
  const char* target;
  std::string file;  // path below the scratch folder
  std::size_t bytes;
  std::size_t magicAt;  // position of the word 0xB17219E9, or 0 for none
  uint32_t block;
  std::string line;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class WinCePlacement : public EndToEndTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(WinCePlacement, ImageLandsAtTheBlockOfItsName) {
  const PlacementCase& c = GetParam();
  std::vector<uint8_t> bytes = e2e::MakeFirmware(c.bytes, 7);
  if (c.magicAt != 0) {
    const uint8_t word[] = {0xE9, 0x19, 0x72, 0xB1};
    std::copy(std::begin(word), std::end(word),
              bytes.begin() + static_cast<std::ptrdiff_t>(c.magicAt));
  }
  std::filesystem::create_directories(std::filesystem::path(Path(c.file)).parent_path());
  const std::string image = dir_.WriteFile(c.file, bytes);
  const std::string card = Path("card.img");

  const CommandResult run =
      e2e::RunCardPrep({"-f", image, "-d", card, "-size", "256M", c.target, "-n"});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(
      DriveLines(card, kCard256) + FirmwareLines(c.bytes, 0) + c.line + kFirmware + kMbr + kDone,
      run.output);
  EXPECT_EQ("", e2e::CheckFileAt(card, c.block, image));
}

const PlacementCase kPlacements[] = {
    {"KestalXldr", "-kestal", "boot/xldr.nb0", 4096, 0, 2, "Flashing xldr.nb0 at sector 0x2\n"},
    {"KestalEboot", "-kestal", "EBOOT.NB0", 4096, 0, 0x100, "Flashing eboot.nb0 at sector 0x100\n"},
    {"KestalEbootWithMark", "-kestal", "eboot.nb0", 4096, 1024, 2,
     "Flashing eboot.nb0 at sector 0x2\n"},
    // Shorter than the 2048 bytes the mark is looked for in: only the file's own words count.
    {"KestalShortEbootWithMark", "-kestal", "eboot.nb0", 1000, 996, 2,
     "Flashing eboot.nb0 at sector 0x2\n"},
    {"KestalShortEboot", "-kestal", "eboot.nb0", 1000, 0, 0x100,
     "Flashing eboot.nb0 at sector 0x100\n"},
    {"KestalNk", "-kestal", "nk.nb0", 4096, 0, 0x500, "Flashing NK.nb0 at sector 0x500\n"},
    {"LoramNkFolder", "-loram", "NKBUILD/os.bin", 4096, 0, 0x402,
     "Flashing NK.nb0 at sector 0x402\n"},
    {"LoramEboot", "-loram", "eboot.nb0", 4096, 0, 2, "Flashing eboot.nb0 at sector 0x2\n"},
};

INSTANTIATE_TEST_SUITE_P(Names, WinCePlacement, testing::ValuesIn(kPlacements),
                         [](const testing::TestParamInfo<PlacementCase>& param) {
                           return param.param.name;
                         });

}  // namespace
