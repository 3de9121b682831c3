/*
 * Feeds argument lists to a CardPrepTool and compares what reading them printed, raised and stored
 * with exact expectations. Each test builds a tool, passes it to Parse and looks at the
 * StepOutcome: result 1 goes with the usage, the version and an unknown element, result 0 with a
 * list that was taken in full, and a fault shows as error text with nothing printed. The settings
 * themselves are read afterwards from the tool's Options(). Cases sit in tables, and each case
 * gets a tool of its own, so no setting carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "CardPrepOptions.h"
#include "CardPrepTool.h"
#include "GoldenUsage.h"
#include "ToolHarness.h"

// Shows the options a test expected and got; gtest finds it beside the type.
void PrintTo(const CardPrepOptions& o, std::ostream* out) {
  *out << "{f=" << o.firmwarePath << " e=" << o.extraImagePath
       << " d=" << (o.drive ? o.drive->Text() : "-") << " a=" << o.engine.alwaysFormat
       << " format=" << o.engine.formatFat << " ce=" << o.engine.ceVersion
       << " target=" << o.engine.target << " mode=" << static_cast<int>(o.mode)
       << " x=" << o.extraKilobytes << " img=" << o.engine.imageMode
       << " redundant=" << o.engine.redundantBoot << " bcb=" << o.engine.bcbBoot
       << " raw=" << o.engine.rawMode << " offset=" << o.engine.rawOffset
       << " skip=" << o.engine.skipBytes << " p=" << o.engine.firstPartitionMiB
       << " cards=" << o.cards.size() << " size=" << o.imageSizeBytes << " json=" << o.jsonReport
       << "}";
}

namespace {

// Puts the program's name in place of the first "%s" of a copy of the golden text. The golden text
// must hold a "%s": without one, find returns npos and replace throws std::out_of_range.
std::string UsageFor(const std::string& name) {
  std::string usage = kGoldenUsage;
  return usage.replace(usage.find("%s"), 2, name);
}

// The output is checked from both ends: the usage must open it, and the closing blocks are matched
// as suffixes that grow backwards. The text between them is only searched for a few fragments, so
// its exact wording is left open.
TEST(CardPrepArguments, UsageTextIsPrintedExactlyAndStopsTheRun) {
  // Help is asked for by giving nothing or by any of three spellings. "-h" before "-zzz" shows
  // that reading stops at the help option, since the unknown element is never reported; "-f a -h"
  // shows that options already taken don't hold the usage back.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"-h"}, {"-?"}, {"-help"}, {"-h", "-zzz"}, {"-f", "a", "-h"}};
  for (const auto& options : cases) {
    SCOPED_TRACE(testing::PrintToString(options));
    // The path has directories in it on purpose: the usage must name the program as it was called,
    // not by its last component.
    CardPrepTool tool = MakeTool(options, "/opt/bin/cardprep");
    const StepOutcome outcome = Parse(tool);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.error, "");
    const std::string usage = UsageFor("/opt/bin/cardprep");
    ASSERT_GE(outcome.output.size(), usage.size());
    EXPECT_EQ(outcome.output.substr(0, usage.size()), usage);
    const std::string batch = std::string(kGoldenUsageBatch) + kGoldenUsageStation;
    // Guards the subtraction below: with a shorter output the unsigned difference would wrap and
    // substr would throw, hiding the real mismatch. A failed ASSERT leaves the test, so the
    // remaining cases are not tried.
    ASSERT_GE(outcome.output.size(), batch.size());
    EXPECT_EQ(outcome.output.substr(outcome.output.size() - batch.size()), batch)
        << "the usage ends with the block on several cards, then the one on the station";
    // This suffix contains the previous one, so together the two checks fix the order: files, card
    // values, several cards, station, with nothing in between and nothing after.
    const std::string files =
        std::string(kGoldenUsageFiles) + std::string(kGoldenUsageCardValues) + batch;
    ASSERT_GE(outcome.output.size(), files.size());
    EXPECT_EQ(outcome.output.substr(outcome.output.size() - files.size()), files)
        << "the block on files put comes before it";
    // This platform's block follows: how to name a device path and size an image file.
    const std::string platform = outcome.output.substr(usage.size());
    // The searched text runs from the end of the usage to the end of the output, so it includes
    // the closing blocks as well; these checks prove that a fragment is present, not where it
    // stands.
    EXPECT_NE(platform.find("-size <n>"), std::string::npos);
    EXPECT_NE(platform.find("-d, -drive <path>"), std::string::npos);
    // Then the reports that write nothing.
    EXPECT_NE(platform.find("\n  -plan "), std::string::npos);
    // The newline and two spaces tie the option to the start of its own line, so a mention of it
    // inside another option's description does not count.
    EXPECT_NE(platform.find("\n  -json "), std::string::npos);
    // And finding the card.
    EXPECT_NE(platform.find("\n  -l, -list "), std::string::npos);
    EXPECT_NE(platform.find("\n  -allow-fixed "), std::string::npos);
  }
}

// With argc 0 there is no argv[0] to take the name from, and the usage then falls back to
// "cardprep". The tool is constructed directly so that it really gets a null vector.
TEST(CardPrepArguments, EmptyArgumentVectorStillPrintsUsage) {
  CardPrepTool tool(0, nullptr);
  const StepOutcome outcome = Parse(tool);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.output.substr(0, UsageFor("cardprep").size()), UsageFor("cardprep"));
}

// The unknown "-zzz" after the option must go unreported: the version ends the reading just as the
// usage does.
TEST(CardPrepArguments, VersionIsNameVersionAndOneNoticeLine) {
  for (const char* option : {"-v", "-version"}) {
    CardPrepTool tool = MakeTool({option, "-zzz"}, "./cardprep");
    const StepOutcome outcome = Parse(tool);
    EXPECT_EQ(outcome.result, 1);
    const std::string head = "./cardprep 1.7.3.001\n";
    // Strictly greater, because a notice of at least one character has to follow the first line.
    ASSERT_GT(outcome.output.size(), head.size());
    EXPECT_EQ(outcome.output.substr(0, head.size()), head);
    // The search starts behind the head, whose own newline would otherwise be found.
    EXPECT_EQ(outcome.output.find('\n', head.size()), std::string::npos)
        << "no newline after the notice";
  }
}

TEST(CardPrepArguments, UnknownElementIsReportedAndStopsTheRun) {
  struct Case {
    std::vector<std::string> options;
    std::string line;
  };
  // The first element that decides wins: "-zzz" is reported although "-h" follows, the reverse of
  // the usage test's "-h", "-zzz". A bare word is no more accepted than an unknown option, and an
  // empty element is reported with nothing after the colon.
  const Case cases[] = {
      {{"-zzz", "-h"}, "Invalid argument: -zzz\n"},
      {{"G"}, "Invalid argument: G\n"},
      {{"-a", "-H"}, "Invalid argument: -H\n"},  // names are case-sensitive
      {{"-f", "fw.bin", "-jq1"}, "Invalid argument: -jq1\n"},
      {{"--help"}, "Invalid argument: --help\n"},
      {{""}, "Invalid argument: \n"},
  };
  for (const Case& c : cases) {
    CardPrepTool tool = MakeTool(c.options);
    const StepOutcome outcome = Parse(tool);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.output, c.line);
  }
  // "-n" would turn formatFat off, so finding it still on proves that reading stopped at "G",
  // while "-a" and "-f" before it have already taken effect.
  CardPrepTool tool = MakeTool({"-a", "-f", "fw.bin", "G", "-n"});
  Parse(tool);
  EXPECT_TRUE(tool.Options().engine.alwaysFormat) << "settings before the unknown element stay";
  EXPECT_EQ(tool.Options().firmwarePath, "fw.bin");
  EXPECT_TRUE(tool.Options().engine.formatFat) << "nothing after it is read";
}

TEST(CardPrepArguments, FaultsWhileReadingRaiseTheirText) {
  struct Case {
    std::vector<std::string> options;
    std::string error;
  };
  // Order matters in several cases. "-offset" alone lacks its argument before -raw is even asked
  // for, and a -raw that comes after "-offset 0x400" is too late. An empty size gets the size
  // message, not "empty argument". 1000 is refused as 512 + 488, no whole number of blocks;
  // 9000000000000000000 fits in 64 bits by itself but not once multiplied by 1024 for the K. A
  // known option right after -cards leaves its list empty.
  const Case cases[] = {
      {{"-d"}, "missing argument"},
      {{"-f", "fw.bin", "-f"}, "missing argument"},
      {{"-raw", "-offset"}, "missing argument"},
      {{"-offset"}, "missing argument"},
      {{"-size"}, "missing argument"},
      {{"-d", ""}, "empty argument"},
      {{"-offset", "0x400", "-raw"}, "-raw must set if use -offset"},
      {{"-skip", "1024"}, "-raw must set if use -skip"},
      {{"-size", "0"}, "invalid image size, -size needs a multiple of 512 bytes above 0"},
      {{"-size", "1000"}, "invalid image size, -size needs a multiple of 512 bytes above 0"},
      {{"-size", "-512"}, "invalid image size, -size needs a multiple of 512 bytes above 0"},
      {{"-size", "64T"}, "invalid image size, -size needs a multiple of 512 bytes above 0"},
      {{"-size", "64MB"}, "invalid image size, -size needs a multiple of 512 bytes above 0"},
      {{"-size", "64m"}, "invalid image size, -size needs a multiple of 512 bytes above 0"},
      {{"-size", "K"}, "invalid image size, -size needs a multiple of 512 bytes above 0"},
      {{"-size", "0x"}, "invalid image size, -size needs a multiple of 512 bytes above 0"},
      {{"-size", ""}, "invalid image size, -size needs a multiple of 512 bytes above 0"},
      {{"-size", "9000000000000000000K"},
       "invalid image size, -size needs a multiple of 512 bytes above 0"},
      {{"-cards"}, "-cards needs at least one card"},
      {{"-cards", "-f", "fw.bin"}, "-cards needs at least one card"},
      {{"-cards", "a.img", ""}, "empty argument"},
      {{"-log"}, "missing argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    CardPrepTool tool = MakeTool(c.options);
    const StepOutcome outcome = Parse(tool);
    EXPECT_EQ(outcome.error, c.error);
    // A fault travels only as error text; the tool prints nothing for it while reading.
    EXPECT_EQ(outcome.output, "");
  }
}

// Whole option sets are compared: members a case does not name keep their defaults, so an option
// that also changed something unrelated would fail here.
TEST(CardPrepArguments, OptionsSetTheirMembersLaterOnesWin) {
  struct Case {
    std::vector<std::string> options;
    CardPrepOptions expected;
  };
  // Not everything is replaced by a later option. After "-img b -f a" the path is a but imageMode
  // stays on, a second -cards adds to the first one's list, and -bcb switches redundantBoot on
  // too. For -x, "010" is octal 8, while "08" stops before the 8 and gives 0; -p holds 99999999999
  // to 2147483647. A size may be hexadecimal with a suffix: 0x10M is 16 << 20 bytes.
  const Case cases[] = {
      {{"-f", "fw.bin"}, {.firmwarePath = "fw.bin"}},
      {{"-file", "fw.bin"}, {.firmwarePath = "fw.bin"}},
      {{"-f", "a", "-f", "b"}, {.firmwarePath = "b"}},
      {{"-img", "card.bin"}, {.firmwarePath = "card.bin", .engine = {.imageMode = true}}},
      {{"-bin", "card.bin"}, {.firmwarePath = "card.bin", .engine = {.imageMode = true}}},
      {{"-f", "a", "-img", "b"}, {.firmwarePath = "b", .engine = {.imageMode = true}}},
      {{"-img", "b", "-f", "a"}, {.firmwarePath = "a", .engine = {.imageMode = true}}},
      {{"-e", "rootfs.ext3"}, {.extraImagePath = "rootfs.ext3"}},
      {{"-extra-image", "rootfs.ext3"}, {.extraImagePath = "rootfs.ext3"}},
      {{"-f", "-d"}, {.firmwarePath = "-d"}},  // the next element is the argument, whatever it is
      // Drive letters: the first character, lower case raised; the rest is ignored.
      {{"-d", "g"}, {.drive = KtCardName("G")}},
      {{"-d", "G"}, {.drive = KtCardName("G")}},
      {{"-drive", "G:"}, {.drive = KtCardName("G")}},
      {{"-d", "z"}, {.drive = KtCardName("Z")}},
      {{"-d", "1"}, {.drive = KtCardName("1")}},
      {{"-d", "-"}, {.drive = KtCardName("-")}},
      {{"-d", "\xE9"}, {.drive = KtCardName("\xE9")}},
      // Device paths: anything but one character or a letter and a colon.
      {{"-d", "/dev/sdb"}, {.drive = KtCardName("/dev/sdb")}},
      {{"-d", "./card.img"}, {.drive = KtCardName("./card.img")}},
      {{"-d", "card.img"}, {.drive = KtCardName("card.img")}},
      {{"-d", "-f"}, {.drive = KtCardName("-f")}},
      {{"-d", "1:"}, {.drive = KtCardName("1:")}},
      {{"-d", "G:\\"}, {.drive = KtCardName("G:\\")}},
      {{"-d", "G", "-d", "/tmp/card.img"}, {.drive = KtCardName("/tmp/card.img")}},
      {{"-d", "/dev/sdb", "-d", "g"}, {.drive = KtCardName("G")}},
      // Switches.
      {{"-a"}, {.engine = {.alwaysFormat = true}}},
      {{"-always-format"}, {.engine = {.alwaysFormat = true}}},
      {{"-n"}, {.engine = {.formatFat = false}}},
      {{"-no-format"}, {.engine = {.formatFat = false}}},
      {{"-i"}, {.mode = RunMode::kReport}},
      {{"-info"}, {.mode = RunMode::kReport}},
      // -i wins over -plan, whichever comes first.
      {{"-plan"}, {.mode = RunMode::kPlan}},
      {{"-plan", "-i"}, {.mode = RunMode::kReport}},
      {{"-i", "-plan"}, {.mode = RunMode::kReport}},
      // -i wins over -verify, -verify over -plan, whichever comes first.
      {{"-verify"}, {.mode = RunMode::kVerify}},
      {{"-verify", "-i"}, {.mode = RunMode::kReport}},
      {{"-i", "-verify"}, {.mode = RunMode::kReport}},
      {{"-plan", "-verify"}, {.mode = RunMode::kVerify}},
      {{"-verify", "-plan"}, {.mode = RunMode::kVerify}},
      {{"-json"}, {.jsonReport = true}},
      {{"-l"}, {.listDisks = true}},
      {{"-list"}, {.listDisks = true}},
      {{"-allow-fixed"}, {.allowFixedDisks = true}},
      // -cards takes every element up to the next option, names that look like options
      // included when they are none.
      {{"-cards", "/dev/sdb", "b.img", "-not-an-option.img"},
       {.cards = {KtCardName("/dev/sdb"), KtCardName("b.img"), KtCardName("-not-an-option.img")}}},
      {{"-cards", "a.img", "-f", "fw.bin", "-cards", "b.img"},
       {.firmwarePath = "fw.bin", .cards = {KtCardName("a.img"), KtCardName("b.img")}}},
      {{"-cards", "g", "h:"}, {.cards = {KtCardName("G"), KtCardName("H")}}},
      {{"-log", "run.log"}, {.logPath = "run.log"}},
      // The card values: the templates read as -put reads its files, in the order given.
      {{"-card-values", "u.csv", "-put-template", "t/serial.txt", "-put-template",
        "unit.ini=\\config\\unit.ini", "-card-values-journal", "j.used"},
       {.cardValuesPath = "u.csv",
        .putTemplates = {{"t/serial.txt", "serial.txt"}, {"unit.ini", "config/unit.ini"}},
        .cardValuesJournalPath = "j.used"}},
      {{"-CE7"}, {.engine = {.ceVersion = 0}}},
      {{"-CE7", "-CE6"}, {.engine = {.ceVersion = 1}}},
      {{"-redundant_boot"}, {.engine = {.redundantBoot = true}}},
      {{"-dual_boot"}, {.engine = {.redundantBoot = true}}},
      {{"-secondary_boot"}, {.engine = {.redundantBoot = true}}},
      {{"-bcb"}, {.engine = {.redundantBoot = true, .bcbBoot = true}}},
      {{"-BCB"}, {.engine = {.redundantBoot = true, .bcbBoot = true}}},
      {{"-raw"}, {.engine = {.rawMode = true}}},
      // Targets: the last one given counts.
      {{"-JQ1"}, {.engine = {.target = TargetJq1}}},
      {{"-JQ2"}, {.engine = {.target = TargetJq2}}},
      {{"-kestal"}, {.engine = {.target = TargetKestal}}},
      {{"-Kestal"}, {.engine = {.target = TargetKestal}}},
      {{"-KESTAL"}, {.engine = {.target = TargetKestal}}},
      {{"-loram"}, {.engine = {.target = TargetLoram}}},
      {{"-Loram"}, {.engine = {.target = TargetLoram}}},
      {{"-LORAM"}, {.engine = {.target = TargetLoram}}},
      {{"-JQ1", "-loram", "-JQ2"}, {.engine = {.target = TargetJq2}}},
      // Integers as strtol reads them in base 0, held to 32 bits.
      {{"-x", "0x10"}, {.extraKilobytes = 16}},
      {{"-x", "010"}, {.extraKilobytes = 8}},
      {{"-extra", "-1"}, {.extraKilobytes = -1}},
      {{"-x", " +12kb"}, {.extraKilobytes = 12}},
      {{"-x", "abc"}, {.extraKilobytes = 0}},
      {{"-x", "08"}, {.extraKilobytes = 0}},
      {{"-p", "100"}, {.engine = {.firstPartitionMiB = 100}}},
      {{"-extra-partition", "-1"}, {.engine = {.firstPartitionMiB = -1}}},
      {{"-p", "99999999999"}, {.engine = {.firstPartitionMiB = 2147483647}}},
      {{"-p", "-99999999999"}, {.engine = {.firstPartitionMiB = -2147483648LL}}},
      // Byte positions in the ParseNumber syntax, once -raw is on.
      {{"-raw", "-offset", "0x400"}, {.engine = {.rawMode = true, .rawOffset = 1024}}},
      {{"-raw", "-skip", "1024", "-offset", "2048"},
       {.engine = {.rawMode = true, .rawOffset = 2048, .skipBytes = 1024}}},
      // Image sizes.
      {{"-size", "512"}, {.imageSizeBytes = 512}},
      {{"-size", "0x200"}, {.imageSizeBytes = 512}},
      {{"-size", "1K"}, {.imageSizeBytes = 1024}},
      {{"-size", "64M"}, {.imageSizeBytes = 64ull << 20}},
      {{"-size", "3G"}, {.imageSizeBytes = 3ull << 30}},
      {{"-size", "0x10M"}, {.imageSizeBytes = 16ull << 20}},
      {{"-size", "1M", "-size", "2M"}, {.imageSizeBytes = 2ull << 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    CardPrepTool tool = MakeTool(c.options);
    const StepOutcome outcome = Parse(tool);
    // Zero is what tells the caller to go on; the usage, the version and an unknown element give
    // 1.
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(tool.Options(), c.expected);
  }
}

TEST(CardPrepArguments, ParseNumberSyntax) {
  // Only a lower-case "0x" starts a hexadecimal number: "0X400" is read as decimal and stops at
  // the X, giving 0. Hexadecimal values end at 0xFFFFFFFF, decimal ones may pass 32 bits
  // (5000000000) and stop at INT64_MAX. A leading zero means nothing here, so "010" is 10 where -x
  // reads 8. Trailing text is ignored and text without digits gives 0, with no error, so a caller
  // cannot tell "abc" from "0".
  const std::pair<std::string, int64_t> cases[] = {
      {"0x400", 1024},
      {"1024", 1024},
      {"0X400", 0},
      {"0x1FFFFFFFF", 0xFFFFFFFF},
      {"0xffffffff", 0xFFFFFFFF},
      {"0x-1", 0xFFFFFFFF},
      {"0x", 0},
      {"5000000000", 5000000000LL},
      {" -42", -42},
      {"+7", 7},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"010", 10},
      {"99999999999999999999", INT64_MAX},
  };
  for (const auto& [text, value] : cases) {
    // The text is streamed because this loop has no trace to name the failing case.
    EXPECT_EQ(CardPrepTool::ParseNumber(text), value) << text;
  }
}

}  // namespace
