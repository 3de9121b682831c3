// Runs the program refuses: each ends with one line and exit status 1, and the card image is
// left exactly as it was (no block written, the file neither cut nor grown). Every refusal
// comes before the first write, so none ends in a read-back failure.

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "EndToEndFixture.h"

namespace {

struct RefusalCase {
  const char* name;
  const char* cardSize;             // empty: no card image is made
  std::vector<std::string> layOut;  // a full layout made first; empty: a fresh card
  // {fw}, {fw2}, {big}, {short}, {ext3}, {empty}, {missing}, {folder}, {xldr}, {eboot}, {half},
  // {huge}
  // name inputs
  std::vector<std::string> options;
  std::string line;
  std::string table = "";  // an sfdisk script written onto the fresh card first
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Refusal : public EndToEndTest, public testing::WithParamInterface<RefusalCase> {
 protected:
  // The options with each {name} replaced by the path of that input, made on first use.
  std::vector<std::string> Resolve(const std::vector<std::string>& options) {
    std::vector<std::string> resolved;
    for (const std::string& option : options) {
      resolved.push_back(option.front() == '{' ? Input(option) : option);
    }
    return resolved;
  }

  std::string Input(const std::string& name) {
    if (const auto made = inputs_.find(name); made != inputs_.end()) {
      return made->second;
    }
    std::string path;
    if (name == "{fw}") {
      path = Firmware("fw.sb", 300000);
    } else if (name == "{fw2}") {
      path = Firmware("fw2.sb", 200000, 2);
    } else if (name == "{big}") {
      path = Firmware("big.sb", 1100000, 3);  // larger than a 2051-block partition minus 4
    } else if (name == "{short}") {
      path = dir_.WriteFile("short.sb", std::vector<uint8_t>(20, 1));  // shorter than the header
    } else if (name == "{ext3}") {
      path = e2e::MakeExt3(Path("root.ext3"), 4, "extra\n");
    } else if (name == "{empty}") {
      path = dir_.WriteFile("empty.ext3", {});
    } else if (name == "{xldr}") {
      path = Firmware("xldr.nb0", 5000, 4);  // Kestal puts it at block 2
    } else if (name == "{eboot}") {
      path = Firmware("EBOOT.bin", 5000, 5);  // and Loram this one
    } else if (name == "{half}") {
      path = Firmware("half.sb", 500 * 512, 6);  // two copies fill a 1000-block partition
    } else if (name == "{huge}") {
      // 2^32 blocks and more: a sparse file of 2 TiB.
      path = Path("huge.ext3");
      EXPECT_EQ(0, RunTool("truncate -s 2T " + ShellQuote(path)).status);
    } else if (name == "{folder}") {
      path = Path("folder");
      std::filesystem::create_directory(path);
    } else {
      path = Path("missing.sb");
    }
    return inputs_[name] = path;
  }

  std::map<std::string, std::string> inputs_;
};

TEST_P(Refusal, OneLineStatusOneCardUnchanged) {
  const RefusalCase& c = GetParam();
  const std::string card = Path("card.img");
  if (std::string(c.cardSize).empty()) {
    // No card at all: the run must not leave one behind either.
  } else if (c.layOut.empty()) {
    ASSERT_EQ(0, RunTool("truncate -s " + std::string(c.cardSize) + " " + ShellQuote(card)).status);
    if (!c.table.empty()) {
      const CommandResult table =
          RunTool("printf %s " + ShellQuote(c.table) + " | sfdisk -q " + ShellQuote(card));
      ASSERT_EQ(0, table.status) << table.output;
    }
  } else {
    std::vector<std::string> layOut = {"-d", card, "-size", c.cardSize};
    const std::vector<std::string> resolved = Resolve(c.layOut);
    layOut.insert(layOut.end(), resolved.begin(), resolved.end());
    const CommandResult made = e2e::RunCardPrep(layOut);
    ASSERT_EQ(0, made.status) << made.output;
  }
  const std::string before = e2e::Fingerprint(card);

  std::vector<std::string> options = {"-d", card};
  const std::vector<std::string> resolved = Resolve(c.options);
  options.insert(options.end(), resolved.begin(), resolved.end());
  const CommandResult run = e2e::RunCardPrep(options);
  EXPECT_EQ(1, run.status);
  std::string line = c.line;
  if (const std::size_t at = line.find("{card}"); at != std::string::npos) {
    line.replace(at, 6, card);
  }
  const std::string last = "Exception found: " + line + "\n";
  ASSERT_GE(run.output.size(), last.size()) << run.output;
  EXPECT_EQ(last, run.output.substr(run.output.size() - last.size())) << run.output;
  EXPECT_EQ(before, e2e::Fingerprint(card)) << "the card changed";
  EXPECT_EQ(std::string::npos, run.output.find("read back verify failure")) << run.output;
}

const RefusalCase kRefusals[] = {
    {"FirmwareLargerThanPartition",
     "64M",
     {"-f", "{fw}"},
     {"-f", "{big}"},
     "no rom for firmware file"},
    {"ExtraLargerThanThirdEntry", "64M", {"-f", "{fw}"}, {"-e", "{ext3}"}, "no rom for extra file"},
    // The firmware would fit, but the extra image does not: nothing of either is written.
    {"FirmwareKeptWhenExtraDoesNotFit",
     "64M",
     {"-f", "{fw}"},
     {"-f", "{fw2}", "-e", "{ext3}"},
     "no rom for extra file"},
    // The third entry holds the second FAT partition: its file system is not overwritten.
    {"ThirdEntryIsFatPartition",
     "256M",
     {"-f", "{fw}", "-loram", "-p", "64"},
     {"-loram", "-e", "{ext3}"},
     "no rom for extra file"},
    // No firmware partition for this target, but the extra image fits: the named firmware is not
    // dropped silently.
    {"NamedFirmwareWithoutPartition",
     "256M",
     {"-f", "{fw}", "-kestal", "-a", "-e", "{ext3}"},
     {"-f", "{fw2}", "-e", "{ext3}"},
     "no rom for firmware file"},
    {"MissingFirmware", "64M", {}, {"-f", "{missing}"}, "-11 Failed to open file"},
    {"FirmwareShorterThanHeader", "64M", {}, {"-f", "{short}"}, "-12 Failed to read file data"},
    {"EmptyExtraImage", "64M", {}, {"-f", "{fw}", "-e", "{empty}"}, "empty extra file"},
    // An extra image that cannot be opened is refused as its copy would refuse it.
    {"MissingExtraImage", "64M", {}, {"-f", "{fw}", "-e", "{missing}"}, "-11 Failed to open file"},
    {"FolderAsExtraImage", "64M", {}, {"-f", "{fw}", "-e", "{folder}"}, "-11 Failed to open file"},
    // A card image file without a single block is told apart before anything reads it.
    {"EmptyCardImage",
     "0",
     {},
     {"-f", "{fw}", "-i"},
     "image file {card} is empty: a card image holds at least one 512-byte block"},
    {"FirstPartitionTooLarge",
     "64M",
     {},
     {"-f", "{fw}", "-p", "64"},
     "first FAT partition to large"},
    // 586 blocks: nothing left behind the firmware, -p or not.
    {"CardNoLargerThanFirmware", "300032", {}, {"-f", "{fw}"}, "first FAT partition to large"},
    {"NegativeFirstPartition",
     "64M",
     {},
     {"-f", "{fw}", "-p", "-1"},
     "first FAT partition to large"},
    {"KestalFirstReachesSecond",
     "256M",
     {},
     {"-f", "{fw}", "-kestal", "-p", "6", "-n"},
     "first FAT partition reaches into the second FAT partition"},
    {"CardTooSmall",
     "2M",
     {},
     {"-f", "{fw}"},
     "card too small for the firmware, the extra image and a FAT partition"},
    {"OffsetNotOnBlock",
     "64M",
     {},
     {"-f", "{fw}", "-raw", "-offset", "0x500"},
     "offset is not a multiple of the block size"},
    {"NegativeSkip", "64M", {}, {"-f", "{fw}", "-raw", "-skip", "-5"}, "negative offset or skip"},
    {"SkipBiggerThanFirmware",
     "64M",
     {},
     {"-f", "{fw}", "-raw", "-skip", "300001"},
     "skip bigger than firmware size"},
    {"RawWriteBeyondCard",
     "64M",
     {},
     {"-f", "{fw}", "-raw", "-offset", "0x3FFFE00"},
     "firmware does not fit on the card at that position"},
    {"MissingImageFile",
     "",
     {},
     {"-f", "{fw}"},
     "cannot open {card}: No such file or directory; -size creates a new image file"},
    // The report only looks: with -size it still makes no image file.
    {"ReportOnMissingImageFile",
     "",
     {},
     {"-f", "{fw}", "-size", "64M", "-i"},
     "cannot open {card}: No such file or directory"},
    {"ImageSizeDiffers",
     "64M",
     {},
     {"-f", "{fw}", "-size", "32M"},
     "image file {card} is 67108864 bytes long, not the 33554432 bytes given with -size"},
    // A second copy of a file the name rule puts at block 2, where the config block goes.
    {"KestalXldrWithSecondCopy",
     "256M",
     {},
     {"-kestal", "-redundant_boot", "-f", "{xldr}"},
     "planned writes overlap: the redundant-boot config block (block 0x2) and the first firmware "
     "copy "
     "(blocks 0x2 to 0xb)"},
    {"LoramEbootWithSecondCopy",
     "256M",
     {},
     {"-loram", "-dual_boot", "-f", "{eboot}"},
     "planned writes overlap: the redundant-boot config block (block 0x2) and the first firmware "
     "copy "
     "(blocks 0x2 to 0xb)"},
    {"KestalUpdateXldrWithSecondCopy",
     "256M",
     {"-kestal", "-f", "{fw}"},
     {"-kestal", "-secondary_boot", "-f", "{xldr}"},
     "planned writes overlap: the redundant-boot config block (block 0x2) and the first firmware "
     "copy "
     "(blocks 0x2 to 0xb)"},
    // The card's firmware partition ends at its last block, where BCB puts the config block.
    {"BcbUpdateSecondCopyOnLastBlock",
     "64M",
     {},
     {"-bcb", "-f", "{half}"},
     "planned writes overlap: the redundant-boot config block (block 0x1ffff) and the second "
     "firmware copy "
     "(blocks 0x1fe0c to 0x1ffff)",
     "label: dos\nstart=130072, size=1000, type=53\n"},
    {"ExtraImageOf2To32Blocks",
     "64M",
     {},
     {"-f", "{fw}", "-a", "-e", "{huge}"},
     "card too small for the firmware, the extra image and a FAT partition"},
};

// A path through a file names nothing -size could make either: the reason alone.
TEST_F(EndToEndTest, DevicePathThroughAFileIsRefusedWithTheReason) {
  const std::string file = Path("plain");
  e2e::WriteFile(file, {1, 2, 3});
  const CommandResult run =
      e2e::RunCardPrep({"-f", Firmware("fw.sb", 300000), "-d", file + "/card.img"});
  EXPECT_EQ(1, run.status);
  const std::string last = "Exception found: cannot open " + file + "/card.img: Not a directory\n";
  ASSERT_GE(run.output.size(), last.size()) << run.output;
  EXPECT_EQ(last, run.output.substr(run.output.size() - last.size())) << run.output;
}

// A run refused before its first write removes the image file it created with -size, and
// never one that was there before it; a run that writes keeps the file it created.
TEST_F(EndToEndTest, RefusedRunRemovesOnlyTheImageFileItCreated) {
  const std::string card = Path("card.img");
  const std::string fw = Firmware("fw.sb", 300000);
  const std::vector<std::string> refused = {"-d", card, "-size", "2M", "-f", fw};
  const CommandResult created = e2e::RunCardPrep(refused);
  EXPECT_EQ(1, created.status);
  EXPECT_NE(std::string::npos, created.output.find("Exception found: card too small"))
      << created.output;
  EXPECT_FALSE(std::filesystem::exists(card));

  ASSERT_EQ(0, RunTool("truncate -s 2M " + ShellQuote(card)).status);
  const std::string before = e2e::Fingerprint(card);
  EXPECT_EQ(1, e2e::RunCardPrep(refused).status);
  ASSERT_TRUE(std::filesystem::exists(card));
  EXPECT_EQ(before, e2e::Fingerprint(card));

  const std::string written = Path("written.img");
  EXPECT_EQ(0, e2e::RunCardPrep({"-d", written, "-size", "2M", "-raw", "-f", fw}).status);
  EXPECT_TRUE(std::filesystem::exists(written));
}

// A symbolic link to nothing named as the card is not where an image file is made: the run,
// the dry run and the report are refused, and the link stays as it was.
TEST_F(EndToEndTest, ALinkToNothingIsRefusedAndLeftAlone) {
  const std::string link = Path("dangling.img");
  ASSERT_EQ(0, RunTool("ln -s missing/x.img " + ShellQuote(link)).status);
  const std::string fw = Firmware("fw.sb", 300000);
  const std::string refusal =
      "Exception found: cannot create image file " + link + ": File exists\n";
  const std::vector<std::string> run = {"-a", "-f", fw, "-d", link, "-size", "16M"};
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, {"-plan"}, {"-plan", "-json"}, {"-i"}}) {
    SCOPED_TRACE(testing::PrintToString(extra));
    std::vector<std::string> options = run;
    options.insert(options.end(), extra.begin(), extra.end());
    const CommandResult result = e2e::RunCardPrep(options);
    EXPECT_EQ(1, result.status);
    if (extra.empty() || extra.front() == "-plan") {
      EXPECT_EQ(refusal, result.output);
    } else {
      EXPECT_EQ(0u, result.output.rfind("Exception found: cannot open " + link, 0))
          << result.output;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::exists(Path("missing")));
  }
}

// A dry run is refused where the run could not make the image file, with the run's line.
TEST_F(EndToEndTest, ADryRunIsRefusedWhereTheImageCannotBeMade) {
  const std::string card = Path("nodir") + "/c.img";
  const std::vector<std::string> run = {"-f", Firmware("fw.sb", 300000), "-d", card, "-size",
                                        "16M"};
  std::vector<std::string> plan = run;
  plan.push_back("-plan");
  const CommandResult refused = e2e::RunCardPrep(run);
  EXPECT_EQ(1, refused.status);
  EXPECT_EQ("Exception found: cannot create image file " + card + ": No such file or directory\n",
            refused.output);
  const CommandResult planned = e2e::RunCardPrep(plan);
  EXPECT_EQ(1, planned.status);
  EXPECT_EQ(refused.output, planned.output);
  EXPECT_FALSE(std::filesystem::exists(Path("nodir")));
}

INSTANTIATE_TEST_SUITE_P(Runs, Refusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& param) {
                           return param.param.name;
                         });

}  // namespace
