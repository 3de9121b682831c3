// Checking a card without writing it (-verify) through the built program: a card each kind of
// run made matches when verified with the same options, nothing on it changes, and one changed
// byte is told in the right region at the right block.
#include <fcntl.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "KtFileDescriptor.h"
#include "LoopDevice.h"

namespace {

struct MadeCard {
  const char* name;
  std::vector<std::string> options;  // after -d card, for the run and for -verify alike
  // The regions -verify compares, in the order of the plan (with -a when `full`).
  std::vector<std::string> regions;
  bool full;  // verified as a full layout (-a); otherwise as the card is now
};

void PrintTo(const MadeCard& c, std::ostream* out) { *out << c.name; }

class VerifyTest : public EndToEndTest {
 protected:
  // The card made by a run with `options`, on a new 256 MiB image file.
  std::string MakeCard(const std::vector<std::string>& options) {
    const std::string card = Path("card.img");
    std::vector<std::string> run = {"-d", card, "-size", "256M"};
    run.insert(run.end(), options.begin(), options.end());
    const CommandResult made = e2e::RunCardPrep(run);
    EXPECT_EQ(0, made.status) << made.output;
    return card;
  }

  static CommandResult Verify(const std::string& card, std::vector<std::string> options) {
    options.insert(options.begin(), {"-d", card});
    options.push_back("-verify");
    return e2e::RunCardPrep(options);
  }

  // The lines of -verify that name a region (the ones with ": same" or ": differs").
  static std::vector<std::string> RegionLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < output.size()) {
      const std::size_t end = output.find('\n', at);
      const std::string line = output.substr(at, end - at);
      if (line.find(", first block ") != std::string::npos) {
        lines.push_back(line);
      }
      at = end == std::string::npos ? output.size() : end + 1;
    }
    return lines;
  }

  // The first block and count of the region `name` as -verify names it.
  static bool FindRegion(const std::string& output, const std::string& name, uint64_t& start,
                         uint64_t& count) {
    for (const std::string& line : RegionLines(output)) {
      if (line.rfind(name + ", first block ", 0) == 0) {
        return std::sscanf(line.c_str() + name.size(),
                           ", first block %" SCNx64 ", block count %" SCNx64, &start, &count) == 2;
      }
    }
    return false;
  }

  // A card made with `options` (a full layout), -verify's output on it as made (`clean`), and
  // then a small file written with mtools into its first FAT partition (at `start`, `count`
  // blocks), as a user's system would write it.
  std::string MakeUsedCard(const std::vector<std::string>& options, CommandResult& clean,
                           uint64_t& start, uint64_t& count) {
    const std::string card = MakeCard(options);
    clean = Verify(card, options);
    EXPECT_TRUE(FindRegion(clean.output, "the first FAT partition", start, count)) << clean.output;
    const std::string file = dir_.WriteFile("note.txt", std::vector<uint8_t>{'h', 'i', '\n'});
    const CommandResult copied =
        RunTool("mcopy -i " + ShellQuote(card) + "@@" + std::to_string(start * e2e::kBlock) + " " +
                ShellQuote(file) + " ::note.txt");
    EXPECT_EQ(0, copied.status) << copied.output;
    return card;
  }

  // The byte at `offset` with the bits of `bits` flipped.
  static void ChangeByte(const std::string& card, uint64_t offset, uint8_t bits = 0x5a) {
    std::fstream file(card, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    const int byte = file.get();
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(static_cast<char>(byte ^ bits));
    ASSERT_TRUE(file.good()) << card;
  }
};

class VerifyMadeCard : public VerifyTest, public testing::WithParamInterface<MadeCard> {};

TEST_P(VerifyMadeCard, MatchesWithTheSameOptionsAndChangesNothing) {
  const MadeCard& c = GetParam();
  std::vector<std::string> options = c.options;
  const std::string card = MakeCard(options);
  if (c.full) {
    options.push_back("-a");
  }
  const std::string before = e2e::Fingerprint(card);
  const CommandResult verified = Verify(card, options);
  EXPECT_EQ(0, verified.status) << verified.output;
  const std::vector<std::string> lines = RegionLines(verified.output);
  ASSERT_EQ(c.regions.size(), lines.size()) << verified.output;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(0u, lines[i].rfind(c.regions[i] + ", first block ", 0)) << lines[i];
    EXPECT_NE(std::string::npos, lines[i].find(": same")) << lines[i];
  }
  EXPECT_NE(std::string::npos, verified.output.find("\ncard matches\n")) << verified.output;
  EXPECT_EQ(before, e2e::Fingerprint(card)) << "-verify changed the card";
}

const std::vector<std::string> kSingleCopy = {"the LDT block", "the reserved blocks",
                                              "the config block", "the firmware"};
const std::vector<std::string> kRedundant = {"the redundant-boot config block",
                                             "the first firmware copy", "the second firmware copy"};
const char kFirstFat[] = "the first FAT partition";
const char kSecondFat[] = "the second FAT partition";
const char kMbr[] = "the MBR entries";

std::vector<std::string> Then(std::vector<std::string> regions,
                              const std::vector<std::string>& more) {
  regions.insert(regions.end(), more.begin(), more.end());
  return regions;
}

std::vector<MadeCard> MadeCards(const std::string& firmware) {
  return {
      {"UpdateOfTheDefaultTargets", {"-f", firmware}, kSingleCopy, false},
      {"FullLayoutOfTheDefaultTargets",
       {"-f", firmware},
       Then(kSingleCopy, {kFirstFat, kMbr}),
       true},
      {"FullLayoutJq2",
       {"-JQ2", "-f", firmware},
       {"the reserved blocks", "the config block", "the firmware", kFirstFat, kMbr},
       true},
      {"FullLayoutJq1", {"-JQ1", "-f", firmware}, Then(kSingleCopy, {kFirstFat, kMbr}), true},
      {"FullLayoutLoram", {"-loram", "-f", firmware}, {"the firmware", kFirstFat, kMbr}, true},
      {"FullLayoutKestal",
       {"-kestal", "-x", "16", "-f", firmware},
       {"the firmware", kFirstFat, kMbr},
       true},
      {"TwoFatPartitions",
       {"-p", "64", "-f", firmware},
       Then(kSingleCopy, {kFirstFat, kSecondFat, kMbr}),
       true},
      {"LoramTwoFatPartitions",
       {"-loram", "-p", "64", "-f", firmware},
       {"the firmware", kFirstFat, kSecondFat, kMbr},
       true},
      {"WithoutFormat", {"-n", "-f", firmware}, Then(kSingleCopy, {kMbr}), true},
      {"RedundantBootUpdate", {"-redundant_boot", "-f", firmware}, kRedundant, false},
      {"RedundantBootFull",
       {"-redundant_boot", "-f", firmware},
       Then(kRedundant, {kFirstFat, kMbr}),
       true},
      {"Bcb", {"-bcb", "-f", firmware}, Then(kRedundant, {kFirstFat}), true},
      {"RawWriteWithSkip",
       {"-raw", "-offset", "0x100000", "-skip", "1000", "-img", firmware},
       {"the firmware"},
       false},
  };
}

// The firmware the table's cards are made with, written once beside the build's other inputs.
std::string TableFirmware() {
  static TempDir dir;
  static const std::string path = dir.WriteFile("fw.sb", e2e::MakeFirmware(300001, 7));
  return path;
}

INSTANTIATE_TEST_SUITE_P(EachKindOfRun, VerifyMadeCard,
                         testing::ValuesIn(MadeCards(TableFirmware())),
                         [](const testing::TestParamInfo<MadeCard>& param) {
                           return std::string(param.param.name);
                         });

struct OneChange {
  const char* name;
  std::vector<std::string> options;  // the run's and -verify's, after -d card -f firmware
  const char* region;                // the region that must differ
  bool lastBlock;                    // the byte in the region's last block, else its first
  uint32_t offset;                   // within that block
};

void PrintTo(const OneChange& c, std::ostream* out) { *out << c.name; }

class VerifyChangedCard : public VerifyTest, public testing::WithParamInterface<OneChange> {};

TEST_P(VerifyChangedCard, TellsTheRegionAndTheBlock) {
  const OneChange& c = GetParam();
  std::vector<std::string> options = {"-f", Firmware("fw.sb", 300001, 3)};
  options.insert(options.end(), c.options.begin(), c.options.end());
  const std::string card = MakeCard(options);
  const CommandResult clean = Verify(card, options);
  ASSERT_EQ(0, clean.status) << clean.output;
  uint64_t start = 0;
  uint64_t count = 0;
  ASSERT_TRUE(FindRegion(clean.output, c.region, start, count)) << clean.output;
  const uint64_t block = c.lastBlock ? start + count - 1 : start;
  ChangeByte(card, block * e2e::kBlock + c.offset);

  const CommandResult changed = Verify(card, options);
  EXPECT_EQ(1, changed.status) << changed.output;
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "%s, first block %#" PRIx64 ", block count %#" PRIx64 ": differs at block %#" PRIx64
                "\n",
                c.region, start, count, block);
  EXPECT_NE(std::string::npos, changed.output.find(expected)) << changed.output;
  const std::size_t regions = RegionLines(changed.output).size();
  EXPECT_NE(std::string::npos,
            changed.output.find("card differs: 1 of " + std::to_string(regions) + " regions\n"))
      << changed.output;
}

INSTANTIATE_TEST_SUITE_P(
    OneByte, VerifyChangedCard,
    testing::Values(
        OneChange{"MbrEntry", {"-a"}, "the MBR entries", false, 446 + 8},
        OneChange{"MbrSignature", {"-a"}, "the MBR entries", false, 511},
        OneChange{"LdtBlock", {}, "the LDT block", false, 9},
        OneChange{"ConfigBlock", {}, "the config block", false, 20},
        OneChange{"ZeroBehindTheConfigRecord", {}, "the config block", false, 100},
        OneChange{"ReservedBlock", {}, "the reserved blocks", true, 0},
        OneChange{"FirmwareLastBlock", {}, "the firmware", true, 10},
        OneChange{"PaddingOfTheFirmwareLastBlock", {}, "the firmware", true, 511},
        OneChange{"SecondCopy", {"-redundant_boot"}, "the second firmware copy", true, 0},
        OneChange{
            "RawWrite", {"-raw", "-offset", "0x80000", "-skip", "512"}, "the firmware", false, 0}),
    [](const testing::TestParamInfo<OneChange>& param) { return std::string(param.param.name); });

// What the systems that use a card write into block 0 before the partition entries (boot
// code, a disk signature) is none of the run's: the card still matches.
TEST_F(VerifyTest, DiskSignatureDoesNotCount) {
  const std::vector<std::string> options = {"-f", Firmware("fw.sb", 300001), "-a"};
  const std::string card = MakeCard(options);
  ChangeByte(card, 440);
  ChangeByte(card, 0);
  const CommandResult verified = Verify(card, options);
  EXPECT_EQ(0, verified.status) << verified.output;
  EXPECT_NE(std::string::npos, verified.output.find("the MBR entries, first block 0, block count "
                                                    "0x1: same\n"))
      << verified.output;
}

// A file written into a FAT partition (with mtools, as a user's system would) changes its
// tables and root folder, and the free-cluster count and next-free hint of its FSInfo sector:
// the partition is formatted as planned, in use since, and the card matches.
TEST_F(VerifyTest, UsedFatPartitionIsFormattedAsPlanned) {
  const std::vector<std::string> options = {"-f", Firmware("fw.sb", 300001), "-a"};
  CommandResult clean;
  uint64_t start = 0;
  uint64_t count = 0;
  const std::string card = MakeUsedCard(options, clean, start, count);
  ChangeByte(card, (start + 1) * e2e::kBlock + 488);  // the FSInfo sector's free count
  ChangeByte(card, (start + 7) * e2e::kBlock + 495);  // its backup's next-free hint

  const CommandResult used = Verify(card, options);
  EXPECT_EQ(0, used.status) << used.output;
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "%s, first block %#" PRIx64 ", block count %#" PRIx64
                ": formatted as planned, in use since\n",
                kFirstFat, start, count);
  EXPECT_NE(std::string::npos, used.output.find(expected)) << used.output;
  EXPECT_NE(std::string::npos, used.output.find("\ncard matches\n")) << used.output;

  ChangeByte(card, (start + 1) * e2e::kBlock + 484);  // the FSInfo sector's second signature
  const CommandResult broken = Verify(card, options);
  EXPECT_EQ(1, broken.status) << broken.output;
  std::snprintf(expected, sizeof expected, ": differs at block %#" PRIx64 "\n", start + 1);
  EXPECT_NE(std::string::npos, broken.output.find(expected)) << broken.output;
}

// A system that mounts a FAT volume for writing sets its dirty flag (bit 0 of the boot sector's
// byte after the drive number) until it unmounts it: a card in use, not one that differs. The
// byte's other bits are still the run's.
TEST_F(VerifyTest, DirtyFlagOfAMountedVolumeDoesNotCount) {
  const struct {
    const char* type;
    const char* size;
    std::vector<std::string> options;  // after -f firmware -a
    uint32_t offset;
  } cases[] = {{"FAT16", "32M", {"-p", "8"}, 0x25}, {"FAT32", "256M", {}, 0x41}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string card = Path(std::string(c.type) + ".img");
    std::vector<std::string> options = {"-f", Firmware("fw.sb", 300001), "-a"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    std::vector<std::string> make = options;
    make.insert(make.end(), {"-d", card, "-size", c.size});
    ASSERT_EQ(0, e2e::RunCardPrep(make).status);
    make.push_back("-plan");
    const CommandResult plan = e2e::RunCardPrep(make);
    EXPECT_NE(std::string::npos, plan.output.find(std::string("FAT partition 1 = ") + c.type))
        << plan.output;
    const CommandResult clean = Verify(card, options);
    uint64_t start = 0;
    uint64_t count = 0;
    ASSERT_TRUE(FindRegion(clean.output, kFirstFat, start, count)) << clean.output;

    ChangeByte(card, start * e2e::kBlock + c.offset, 0x01);
    const CommandResult dirty = Verify(card, options);
    EXPECT_EQ(0, dirty.status) << dirty.output;
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "%s, first block %#" PRIx64 ", block count %#" PRIx64 ": same\n", kFirstFat,
                  start, count);
    EXPECT_NE(std::string::npos, dirty.output.find(expected)) << dirty.output;

    ChangeByte(card, start * e2e::kBlock + c.offset, 0x02);
    const CommandResult other = Verify(card, options);
    EXPECT_EQ(1, other.status) << other.output;
    std::snprintf(expected, sizeof expected, ": differs at block %#" PRIx64 "\n", start);
    EXPECT_NE(std::string::npos, other.output.find(expected)) << other.output;
  }
}

// The extra image, plain, compressed and block-mapped: the card made with it matches when
// verified with the same image; one changed byte of a mapped block is told at its block, while
// a byte changed in a gap the map leaves out does not count.
TEST_F(VerifyTest, ExtraImageInEachForm) {
  constexpr uint64_t kMiB = 0x100000;
  const std::string image = Path("rootfs.img");
  ASSERT_EQ(0, RunTool("truncate -s 8M " + ShellQuote(image)).status);
  e2e::WriteFile(Path("piece"), e2e::MakeFirmware(256 * 1024, 5));
  ASSERT_EQ(0, RunTool("dd if=" + ShellQuote(Path("piece")) + " of=" + ShellQuote(image) +
                       " bs=1M seek=1 conv=notrunc status=none")
                   .status);
  const bool haveBmaptool = RunTool("command -v bmaptool").status == 0;
  if (haveBmaptool) {
    ASSERT_EQ(
        0, RunTool("bmaptool -q create -o " + ShellQuote(image + ".bmap") + " " + ShellQuote(image))
               .status);
  }
  ASSERT_EQ(0, RunTool("gzip -k " + ShellQuote(image)).status);
  struct Form {
    const char* name;
    std::vector<std::string> options;
    bool mapped;
  };
  const Form forms[] = {
      {"plain", {"-e", image, "-nobmap"}, false},
      {"gzip", {"-e", image + ".gz", "-nobmap"}, false},
      {"mapped", {"-e", image}, true},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    if (form.mapped && !haveBmaptool) {
      continue;  // bmaptool (Debian package bmap-tools) makes the map
    }
    std::vector<std::string> options = {"-f", Firmware("fw.sb", 300001), "-a"};
    options.insert(options.end(), form.options.begin(), form.options.end());
    const std::string card = MakeCard(options);
    const CommandResult clean = Verify(card, options);
    EXPECT_EQ(0, clean.status) << clean.output;
    uint64_t start = 0;
    uint64_t count = 0;
    ASSERT_TRUE(FindRegion(clean.output, "the extra image", start, count)) << clean.output;
    EXPECT_EQ(8 * kMiB / e2e::kBlock, count);

    // A gap of the map (the image's zeros at 4 MiB) changed on the card.
    const uint64_t gap = start + 4 * kMiB / e2e::kBlock;
    ChangeByte(card, gap * e2e::kBlock + 7);
    const CommandResult gapChanged = Verify(card, options);
    EXPECT_EQ(form.mapped ? 0 : 1, gapChanged.status) << gapChanged.output;
    ChangeByte(card, gap * e2e::kBlock + 7);  // back as it was

    const uint64_t mapped = start + (kMiB + 100 * 1024) / e2e::kBlock;
    ChangeByte(card, mapped * e2e::kBlock + 3);
    const CommandResult changed = Verify(card, options);
    EXPECT_EQ(1, changed.status) << changed.output;
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "the extra image, first block %#" PRIx64 ", block count %#" PRIx64
                  ": differs at block %#" PRIx64 "\n",
                  start, count, mapped);
    EXPECT_NE(std::string::npos, changed.output.find(expected)) << changed.output;
  }
}

// -cards: each card checked on its own, with the extra image read once for all (the cards run
// side by side, so that the reading waits for no card), lines prefixed with the card's name and
// a summary; the card that differs is the one not done.
TEST_F(VerifyTest, SeveralCardsOneChanged) {
  const std::string image = Path("extra.img");
  e2e::WriteFile(image, e2e::MakeFirmware(3 * 0x100000, 9));
  const std::vector<std::string> options = {"-f", Firmware("fw.sb", 300001), "-e", image, "-a"};
  const std::string first = Path("first.img");
  const std::string second = Path("second.img");
  std::vector<std::string> make = {"-cards", first, second, "-size", "256M"};
  make.insert(make.end(), options.begin(), options.end());
  ASSERT_EQ(0, e2e::RunCardPrep(make).status);
  ChangeByte(second, 1 * e2e::kBlock + 2);  // the LDT block

  std::vector<std::string> verify = {"-cards", first, second};
  verify.insert(verify.end(), options.begin(), options.end());
  verify.push_back("-verify");
  const CommandResult verified = e2e::RunCardPrep(verify);
  EXPECT_EQ(1, verified.status) << verified.output;
  EXPECT_NE(std::string::npos, verified.output.find(first + ": card matches\n")) << verified.output;
  EXPECT_NE(std::string::npos,
            verified.output.find(second + ": the LDT block, first block 0x1, block count 0x1: "
                                          "differs at block 0x1\n"))
      << verified.output;
  EXPECT_NE(std::string::npos, verified.output.find(second + ": card differs: 1 of 7 regions\n"))
      << verified.output;
  EXPECT_NE(std::string::npos, verified.output.find("2 cards: 1 done, 1 failed\n"))
      << verified.output;

  // -json: each card's object on its own line after the card's name, saying what its lines say.
  if (!HaveTool("python3")) {
    return;
  }
  verify.push_back("-json");
  const CommandResult json = e2e::RunCardPrep(verify);
  EXPECT_EQ(1, json.status) << json.output;
  for (const std::string& name : {first, second}) {
    SCOPED_TRACE(name);
    const std::size_t at = json.output.find(name + ": {");
    ASSERT_NE(std::string::npos, at) << json.output;
    const std::size_t from = at + name.size() + 2;
    const std::string reprinted =
        Reprint("verify", json.output.substr(from, json.output.find('\n', from) - from));
    const std::vector<std::string> lines = RegionLines(reprinted);
    EXPECT_EQ(7u, lines.size()) << reprinted;
    for (const std::string& line : lines) {
      EXPECT_NE(std::string::npos, verified.output.find(name + ": " + line + "\n")) << line;
    }
  }
}

// -json: the object says what the lines say, a region of each result among them (a byte of the
// config block changed, a file written into the FAT partition), and exits as they do.
TEST_F(VerifyTest, JsonSaysWhatTheTextSays) {
  if (!HaveTool("python3")) {
    GTEST_SKIP() << "python3 is not installed; the JSON report cannot be read";
  }
  const std::vector<std::string> options = {"-f", Firmware("fw.sb", 300001), "-a"};
  CommandResult clean;
  uint64_t start = 0;
  uint64_t count = 0;
  const std::string card = MakeUsedCard(options, clean, start, count);
  ASSERT_TRUE(FindRegion(clean.output, "the config block", start, count)) << clean.output;
  ChangeByte(card, start * e2e::kBlock + 20);

  const CommandResult text = Verify(card, options);
  std::vector<std::string> jsonOptions = options;
  jsonOptions.push_back("-json");
  const CommandResult json = Verify(card, jsonOptions);
  EXPECT_EQ(1, text.status) << text.output;
  EXPECT_EQ(1, json.status) << json.output;
  EXPECT_NE(std::string::npos, text.output.find(": formatted as planned, in use since\n"))
      << text.output;
  EXPECT_NE(std::string::npos, text.output.find(": differs at block ")) << text.output;
  EXPECT_EQ(text.output, Reprint("verify", json.output)) << json.output;
  EXPECT_NE(std::string::npos, json.output.find("\"plan\": \"full layout\"")) << json.output;
}

// -log: each -verify appends one record after the run's, told from it by its mode, with the
// result and the regions that differ; a check that fails keeps its line as its message.
TEST_F(VerifyTest, LogKeepsARecordOfEachCheck) {
  if (!HaveTool("python3")) {
    GTEST_SKIP() << "python3 is not installed; the log cannot be read back";
  }
  const std::string log = Path("cards.log");
  const std::vector<std::string> options = {"-f", Firmware("fw.sb", 300001), "-a", "-log", log};
  const std::string card = MakeCard(options);
  EXPECT_EQ(0, Verify(card, options).status);
  EXPECT_EQ(1, Verify(Path("missing.img"), options).status);
  ChangeByte(card, 1 * e2e::kBlock + 2);  // the LDT block
  EXPECT_EQ(1, Verify(card, options).status);

  const std::string script =
      "import json, os, sys\n"
      "for line in open(sys.argv[1]):\n"
      "    r = json.loads(line)\n"
      "    print(r.get('mode'), os.path.basename(r['device']), r['result'], r['message'] is not "
      "None,\n"
      "          r['plan'] and r['plan']['kind'], 'bytes_written' in r,\n"
      "          [(d['name'], d['first_block'], d['first_difference'])\n"
      "           for d in r.get('differing_regions', [])])\n";
  const CommandResult records = RunTool("python3 -c " + ShellQuote(script) + " " + ShellQuote(log));
  ASSERT_EQ(0, records.status) << records.output;
  EXPECT_EQ(
      "None card.img done False full layout True []\n"
      "verify card.img matches False full layout False []\n"
      "verify missing.img failed True None False []\n"
      "verify card.img differs False full layout False [('the LDT block', 1, 1)]\n",
      records.output);
}

// On a block device whose partition was written while the disk was held open (as a mounted
// partition holds it, which keeps the disk's page cache): -verify reads the medium, not the
// disk's cached blocks from before the write.
TEST_F(VerifyTest, OnALoopDeviceAWriteThroughAPartitionIsSeen) {
  if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string card = Path("card.img");
  ASSERT_EQ(0, RunTool("truncate -s 64M " + ShellQuote(card)).status);
  LoopDevice loop(card);
  const std::vector<std::string> options = {"-d", loop.Path(), "-f", Firmware("fw.sb", 300001)};
  ASSERT_EQ(0, e2e::RunCardPrep(options).status);
  const std::string partition = loop.Path() + "p2";  // the firmware partition, the run's own
  if (!std::filesystem::exists(partition)) {
    GTEST_SKIP() << "no node " << partition << " for the partition the run gave the kernel";
  }
  const KtFileDescriptor held(::open(loop.Path().c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(held.IsOpen());
  std::vector<std::string> verify = options;
  verify.push_back("-verify");
  const CommandResult clean = e2e::RunCardPrep(verify);
  ASSERT_EQ(0, clean.status) << clean.output;
  uint64_t start = 0;
  uint64_t count = 0;
  ASSERT_TRUE(FindRegion(clean.output, "the config block", start, count)) << clean.output;
  const std::vector<e2e::TableEntry> table = e2e::ReadTable(card);
  ASSERT_EQ(3u, table.size());
  ASSERT_EQ(start, table[1].start) << "the config block opens the firmware partition";

  // Its first block with one byte changed, written through the partition past every cache.
  std::vector<uint8_t> block = Block(card, start);
  block[20] ^= 0x5a;
  const std::string changed = dir_.WriteFile("changed.bin", block);
  ASSERT_EQ(0, RunTool("dd if=" + ShellQuote(changed) + " of=" + partition +
                       " bs=512 count=1 oflag=direct conv=notrunc status=none")
                   .status);
  const CommandResult verified = e2e::RunCardPrep(verify);
  EXPECT_EQ(1, verified.status) << verified.output;
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "the config block, first block %#" PRIx64
                ", block count 0x1: differs at block %#" PRIx64 "\n",
                start, start);
  EXPECT_NE(std::string::npos, verified.output.find(expected)) << verified.output;
}

// A card verified with another firmware file differs in its firmware, and in the config block
// that gives its length when the length differs; nowhere else.
TEST_F(VerifyTest, AnotherFirmwareDiffersWhereItMust) {
  const std::string card = MakeCard({"-f", Firmware("fw.sb", 300001, 1)});
  const CommandResult same = Verify(card, {"-f", Firmware("other.sb", 300001, 2)});
  EXPECT_EQ(1, same.status) << same.output;
  EXPECT_NE(std::string::npos, same.output.find("card differs: 1 of 4 regions\n")) << same.output;
  const std::vector<std::string> lines = RegionLines(same.output);
  ASSERT_EQ(4u, lines.size()) << same.output;
  EXPECT_NE(std::string::npos, lines[3].find(": differs at block ")) << lines[3];

  const CommandResult longer = Verify(card, {"-f", Firmware("longer.sb", 400001, 1)});
  EXPECT_EQ(1, longer.status) << longer.output;
  EXPECT_NE(std::string::npos, longer.output.find("card differs: 2 of 4 regions\n"))
      << longer.output;
}

// Errors stay one line and exit status 1, with the card left as it was.
// Each the line the run gives for the same card and inputs, nothing compared and no verdict;
// data found corrupt while the extra image is compared ends in its own line, without the run's
// word on an incomplete card (nothing was written).
TEST_F(VerifyTest, ErrorsAreOneLineAsTheRunGivesThem) {
  const std::string firmware = Firmware("fw.sb", 300001);
  const std::string image = Path("extra.img");
  e2e::WriteFile(image, e2e::MakeFirmware(4 * 0x100000, 9));
  const std::string card = MakeCard({"-f", firmware, "-a", "-e", image, "-nobmap"});
  const std::string tiny = Path("tiny.img");
  const std::string small = Path("small.img");
  const std::string huge = Path("huge.img");
  ASSERT_EQ(0, RunTool("truncate -s 1M " + ShellQuote(tiny) + " && truncate -s 8M " +
                       ShellQuote(small) + " && truncate -s 300M " + ShellQuote(huge))
                   .status);
  const std::string longer = Path("longer.img");  // more than the card's extra partition holds
  e2e::WriteFile(longer, e2e::MakeFirmware(6 * 0x100000, 9));
  // The image compressed, with bytes in the middle of its data flipped: found only as the
  // image is decoded.
  ASSERT_EQ(0, RunTool("xz -k -T1 " + ShellQuote(image)).status);
  std::vector<uint8_t> xz = e2e::ReadFile(image + ".xz");
  for (std::size_t at = xz.size() / 2; at < xz.size() / 2 + 16; ++at) {
    xz[at] ^= 0xff;
  }
  const std::string corrupt = Path("corrupt.img.xz");
  e2e::WriteFile(corrupt, xz);
  // A sealed map (its own checksum right) whose range goes 5 blocks past the image's end.
  const std::string map = Path("past.bmap");
  const std::string text =
      "<?xml version=\"1.0\" ?>\n<bmap version=\"2.0\">\n<ImageSize> 4194304 </ImageSize>\n"
      "<BlockSize> 4096 </BlockSize>\n<BlocksCount> 1024 </BlocksCount>\n<MappedBlocksCount> 1029 "
      "</MappedBlocksCount>\n<ChecksumType> sha256 </ChecksumType>\n<BmapFileChecksum> " +
      std::string(64, '0') +
      " </BmapFileChecksum>\n<BlockMap>\n<Range> 0-1028 </Range>\n</BlockMap>\n</bmap>\n";
  e2e::WriteFile(map, std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_EQ(0, RunTool("sed -i \"s/$(printf '0%.0s' $(seq 64))/$(sha256sum < " + ShellQuote(map) +
                       " | cut -c1-64)/\" " + ShellQuote(map))
                   .status);

  const char kTooSmall[] = "card too small for the firmware, the extra image and a FAT partition";
  const struct {
    const char* name;
    std::vector<std::string> options;  // -verify's, without it
    std::string line;                  // after "Exception found: "
    std::string runLine;               // the run's, when it is another
  } cases[] = {
      {"no such card",
       {"-d", Path("missing.img"), "-f", firmware},
       "cannot open " + Path("missing.img") +
           ": No such file or directory; -size creates a new image file",
       ""},
      {"no card named", {"-f", firmware}, "invalid drive letter", ""},
      {"smaller than the layout", {"-d", tiny, "-f", firmware, "-a"}, kTooSmall, ""},
      {"smaller than the raw write",
       {"-d", small, "-raw", "-offset", "0x7f0000", "-img", firmware},
       "firmware does not fit on the card at that position",
       ""},
      {"smaller than the extra image",
       {"-d", card, "-f", firmware, "-a", "-e", huge, "-nobmap"},
       kTooSmall,
       ""},
      {"extra image longer than its partition",
       {"-d", card, "-f", firmware, "-e", longer, "-nobmap"},
       "no rom for extra file",
       ""},
      {"missing firmware",
       {"-d", card, "-f", Path("none.sb"), "-a"},
       "-11 Failed to open file",
       ""},
      {"extra image a folder",
       {"-d", card, "-f", firmware, "-a", "-e", dir_.Path().string()},
       "-11 Failed to open file",
       ""},
      {"corrupt data found while read",
       {"-d", card, "-f", firmware, "-a", "-e", corrupt, "-nobmap"},
       corrupt + ": xz data is corrupt",
       corrupt + ": xz data is corrupt: the card is incomplete and must be prepared again"},
      {"map past the image",
       {"-d", card, "-f", firmware, "-a", "-e", image, "-bmap", map},
       map + ": block map line 10: range 0-1028 is past the image's 1024 blocks",
       ""},
  };
  const std::string made = e2e::Fingerprint(card);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = c.options;
    options.push_back("-verify");
    const CommandResult verified = e2e::RunCardPrep(options);
    EXPECT_EQ(1, verified.status) << verified.output;
    // The last line, after the card's and the inputs' lines when the card could be opened.
    const std::string output = "\n" + verified.output;
    const std::string last = "\nException found: " + c.line + "\n";
    EXPECT_EQ(last, output.substr(output.size() - std::min(output.size(), last.size())))
        << verified.output;
    EXPECT_EQ(std::string::npos, verified.output.find("card matches")) << verified.output;
    EXPECT_EQ(std::string::npos, verified.output.find("card differs")) << verified.output;
    EXPECT_EQ(made, e2e::Fingerprint(card));

    // The run on a copy of the card.
    options.pop_back();
    for (std::string& option : options) {
      if (option == card) {
        std::filesystem::copy_file(card, Path("copy.img"),
                                   std::filesystem::copy_options::overwrite_existing);
        option = Path("copy.img");
      }
    }
    const CommandResult run = e2e::RunCardPrep(options);
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(
        std::string::npos,
        run.output.find("Exception found: " + (c.runLine.empty() ? c.line : c.runLine) + "\n"))
        << run.output;
  }
}

// The JQ1 ROM leaves an update no room: the run would end without writing, so there is
// nothing the card could match.
TEST_F(VerifyTest, NoRoomForTheUpdateIsNoMatch) {
  const std::string card = MakeCard({"-f", Firmware("fw.sb", 300001)});
  const std::string log = Path("verify.log");
  const CommandResult noRoom = Verify(card, {"-JQ1", "-f", Firmware("fw.sb", 300001), "-log", log});
  EXPECT_EQ(1, noRoom.status) << noRoom.output;
  EXPECT_NE(std::string::npos, noRoom.output.find("-always-format option")) << noRoom.output;
  EXPECT_EQ(std::string::npos, noRoom.output.find("card matches")) << noRoom.output;
  // Its record says why there was nothing to compare.
  const std::vector<uint8_t> bytes = e2e::ReadFile(log);
  const std::string record(bytes.begin(), bytes.end());
  EXPECT_NE(std::string::npos,
            record.find("\"result\": \"failed\", \"differing_regions\": [], \"message\": \"no room "
                        "for the firmware: the run would write nothing to compare the card with\""))
      << record;
}

}  // namespace
