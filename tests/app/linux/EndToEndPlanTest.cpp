// The dry run (-plan) and the JSON reports (-json) through the built program: the plan is the
// table and the volumes the real run then writes, nothing is written or created, a refused run
// is refused the same way, and the JSON says what the text says (read back with Python's json).
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "EndToEndFixture.h"

namespace {

class PlanReport : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (!HaveTool("python3")) {
      GTEST_SKIP() << "python3 is not installed; the JSON reports cannot be read";
    }
  }

  std::vector<std::string> With(std::vector<std::string> options,
                                const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
  }
};

struct PlanCase {
  const char* name;
  std::vector<std::string> options;  // after -d card -size 256M -f firmware
  bool extraImage;
  bool updates;  // the laid-out card takes an in-place update (JQ1 leaves no room before the FAT)
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class PlanOfAFreshCard : public PlanReport, public testing::WithParamInterface<PlanCase> {};

TEST_P(PlanOfAFreshCard, IsTheTableAndTheVolumesTheRunThenWrites) {
  const PlanCase& c = GetParam();
  const std::string card = Path("card.img");
  std::vector<std::string> options = {"-d", card, "-size", "256M", "-f", Firmware("fw.sb", 300000)};
  options = With(options, c.options);
  if (c.extraImage) {
    options = With(options, {"-e", e2e::MakeExt3(Path("root.ext3"), 4, "extra\n")});
  }
  const std::vector<std::string> updateOptions = options;
  if (c.extraImage) {
    options.push_back("-a");  // a blank card takes an extra image only in a full layout
  }

  const CommandResult plan = e2e::RunCardPrep(With(options, {"-plan"}));
  ASSERT_EQ(0, plan.status) << plan.output;
  EXPECT_FALSE(std::filesystem::exists(card)) << "the dry run created the image file";
  EXPECT_EQ(std::string::npos, plan.output.find("Writing")) << plan.output;
  const CommandResult json = e2e::RunCardPrep(With(options, {"-plan", "-json"}));
  ASSERT_EQ(0, json.status) << json.output;
  EXPECT_EQ(plan.output, Reprint("plan", json.output)) << json.output;

  const CommandResult run = e2e::RunCardPrep(options);
  ASSERT_EQ(0, run.status) << run.output;
  const CommandResult table = RunTool("sfdisk --json " + ShellQuote(card));
  ASSERT_EQ(0, table.status) << table.output;
  const std::string written = Reprint("sfdisk", table.output);
  EXPECT_EQ(written, Reprint("entries", json.output));
  EXPECT_NE("", written);
  // The drive and firmware lines of the plan are those of the run.
  EXPECT_EQ(plan.output.substr(0, plan.output.find("plan = ")),
            run.output.substr(0, plan.output.find("plan = ")));

  // On the card as it now is, the same options plan an in-place update, and write nothing.
  const std::string before = e2e::Fingerprint(card);
  const CommandResult update = e2e::RunCardPrep(With(updateOptions, {"-plan"}));
  ASSERT_EQ(0, update.status) << update.output;
  if (c.updates) {
    EXPECT_NE(std::string::npos, update.output.find("plan = in-place update\n")) << update.output;
    EXPECT_NE(std::string::npos, update.output.find("\nrewrites the firmware = ")) << update.output;
  }
  const CommandResult updateJson = e2e::RunCardPrep(With(updateOptions, {"-plan", "-json"}));
  ASSERT_EQ(0, updateJson.status) << updateJson.output;
  EXPECT_EQ(update.output, Reprint("plan", updateJson.output)) << updateJson.output;
  EXPECT_EQ(before, e2e::Fingerprint(card));
}

const PlanCase kPlans[] = {
    {"DefaultTargetWithExtraImage", {}, true, true},
    {"TwoFatPartitions", {"-p", "64"}, false, true},
    {"Jq1", {"-JQ1"}, false, false},
    {"Redundant", {"-redundant_boot"}, true, false},
    {"LoramTwoFatPartitions", {"-loram", "-p", "64"}, false, true},
};

INSTANTIATE_TEST_SUITE_P(Options, PlanOfAFreshCard, testing::ValuesIn(kPlans),
                         [](const testing::TestParamInfo<PlanCase>& param) {
                           return param.param.name;
                         });

TEST_F(PlanReport, TextLinesOfAFullLayout) {
  const std::string card = Path("card.img");
  ASSERT_EQ(0, RunTool("truncate -s 64M " + ShellQuote(card)).status);
  const CommandResult plan =
      e2e::RunCardPrep({"-d", card, "-f", Firmware("fw.sb", 300000), "-plan"});
  ASSERT_EQ(0, plan.status) << plan.output;
  // 131,072 blocks: the extra region's 1 MiB margin from 129,024, the firmware region of
  // 4 + 586 + 1461 blocks aligned down to 126,720, the FAT partition from 256 up to it. The extra
  // entry is made without an extra image too.
  EXPECT_EQ(
      DriveLines(card, 0x20000) + FirmwareLines(300000, 1461) +
          "plan = full layout\n"
          "partition entry 1 = type 0xb, first block 0x100, block count 0x1ee00\n"
          "partition entry 2 = type 0x53, first block 0x1ef00, block count 0x803\n"
          "partition entry 3 = type 0x10, first block 0x1f800, block count 0x800\n"
          "FAT partition 1 = FAT32, cluster size 512 bytes, label WinCE_1, first block 0x100, "
          "block count 0x1ee00\n"
          "firmware copy 1 = LDT block 0x1, config block 0x1ef00, firmware first block 0x1ef04, "
          "block count 0x24a\n",
      plan.output);
}

TEST_F(PlanReport, RefusedLikeTheRunWithNothingWrittenOrCreated) {
  const std::string xldr = Firmware("xldr.nb0", 5000);
  const std::string fw = Firmware("fw.sb", 300000);
  const std::vector<std::vector<std::string>> refused = {
      {"-size", "256M", "-kestal", "-redundant_boot", "-f", xldr},
      {"-size", "64M", "-f", fw, "-p", "64"},
      {"-size", "2M", "-f", fw},
      {"-size", "64M", "-f", fw, "-raw", "-offset", "0x3FFFE00"},
      // No image file and no -size to make one: nothing to plan on.
      {"-f", fw},
  };
  for (const std::vector<std::string>& options : refused) {
    SCOPED_TRACE(testing::PrintToString(options));
    const std::string card = Path("card.img");
    for (const bool json : {false, true}) {
      const std::vector<std::string> report =
          json ? std::vector<std::string>{"-plan", "-json"} : std::vector<std::string>{"-plan"};
      const CommandResult plan = e2e::RunCardPrep(With(With({"-d", card}, options), report));
      EXPECT_EQ(1, plan.status);
      EXPECT_FALSE(std::filesystem::exists(card));
      const CommandResult run = e2e::RunCardPrep(With({"-d", card}, options));
      EXPECT_EQ(1, run.status);
      const std::string last = run.output.substr(run.output.rfind("Exception found: "));
      EXPECT_EQ(json ? last : run.output, plan.output)
          << "the dry run is refused with the run's lines";
      EXPECT_FALSE(std::filesystem::exists(card))
          << "the refused run left the image file it created";
    }
  }
}

TEST_F(PlanReport, InfoJsonSaysWhatTheInfoLinesSay) {
  const std::string card = Path("card.img");
  const std::string fw = Firmware("fw.sb", 300000);
  for (const bool laidOut : {false, true}) {
    SCOPED_TRACE(laidOut ? "laid out" : "blank");
    if (laidOut) {
      ASSERT_EQ(0, e2e::RunCardPrep({"-d", card, "-f", fw}).status);
    } else {
      ASSERT_EQ(0, RunTool("truncate -s 64M " + ShellQuote(card)).status);
    }
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-d", card, "-i", "-f", fw},
          std::vector<std::string>{"-d", card, "-i", "-e", fw}}) {
      const CommandResult text = e2e::RunCardPrep(options);
      ASSERT_EQ(0, text.status) << text.output;
      const CommandResult json = e2e::RunCardPrep(With(options, {"-json"}));
      ASSERT_EQ(0, json.status) << json.output;
      EXPECT_EQ(text.output, Reprint("info", json.output)) << json.output;
    }
  }
}

// A card's name in another encoding than UTF-8 (a byte 0xFF here): the report is still JSON,
// the byte given as the character of its value.
TEST_F(PlanReport, JsonOfANameThatIsNoUtf8IsStillJson) {
  const std::string card = Path("card\xff.img");
  ASSERT_EQ(0, RunTool("truncate -s 64M " + ShellQuote(card)).status);
  const std::string fw = Firmware("fw.sb", 300000);
  for (const char* mode : {"-i", "-plan"}) {
    SCOPED_TRACE(mode);
    const CommandResult json = e2e::RunCardPrep({"-d", card, mode, "-f", fw, "-json"});
    ASSERT_EQ(0, json.status) << json.output;
    const CommandResult read =
        RunTool("printf '%s' " + ShellQuote(json.output) +
                " | python3 -c 'import json, sys; print(ascii(json.load(sys.stdin)[\"device\"]))'");
    EXPECT_EQ(0, read.status) << read.output;
    EXPECT_EQ("'" + Path("card\\xff.img") + "'\n", read.output);
  }
}

TEST_F(PlanReport, JsonErrorsAreTheOneLine) {
  const std::string fw = Firmware("fw.sb", 300000);
  struct Case {
    std::vector<std::string> options;
    std::string line;
  };
  const std::string missing = Path("missing.img");
  const Case cases[] = {
      {{"-d", missing, "-f", fw, "-i", "-json"},
       "Exception found: cannot open " + missing +
           ": No such file or directory; -size creates a new image file\n"},
      {{"-d", missing, "-size", "64M", "-f", fw, "-json"},
       "Exception found: -json needs -i, -plan, -verify or -list\n"},
  };
  for (const Case& c : cases) {
    const CommandResult run = e2e::RunCardPrep(c.options);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(c.line, run.output);
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
}

}  // namespace
