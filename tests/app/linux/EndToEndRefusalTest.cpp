// Runs the program refuses: each ends with one line and exit status 1, and the card image is
// left exactly as it was (no block written, the file neither cut nor grown). A direct write
// has announced its phase when it finds the file does not fit; it still writes nothing.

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
  std::vector<std::string>
      options;  // {fw}, {fw2}, {big}, {short}, {ext3}, {empty}, {missing} name inputs
  std::string line;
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

INSTANTIATE_TEST_SUITE_P(Runs, Refusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& param) {
                           return param.param.name;
                         });

}  // namespace
