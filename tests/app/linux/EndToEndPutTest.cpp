// Files put into the first FAT partition as it is formatted (-put), through the built program:
// on FAT12, FAT16 and FAT32 cards each file is read back with mtools equal to its source, mdir
// shows the short and long names Windows would give them, fsck.fat finds nothing a bare format
// does not give, the rest of the card is what it is without -put, -verify finds the card the
// same and tells a changed file by its region, and every refusal leaves the card untouched.
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "LoopDevice.h"

namespace {

// One file put: its source's name and bytes, what follows the source in the -put argument, and
// what the volume then shows: the folder and path mtools reads it at, its 8.3 name as mdir
// prints it (base and extension in their columns, in the case the case bits give), its long
// name (none where the short name and case bits say it all).
struct PutFile {
  const char* source;
  std::size_t bytes;
  const char* pathArgument;  // "" for the default path
  const char* folder;
  const char* path;
  const char* shortName;
  const char* longName;
};

const PutFile kFiles[] = {
    {"serial.txt", 8, "", "", "serial.txt", "serial   txt", ""},
    {"unit.ini", 12, "=config/Unit Settings.ini", "config", "config/Unit Settings.ini",
     "UNITSE~1 INI", "Unit Settings.ini"},
    {"readme", 20, "=ReadMe.TXT", "", "ReadMe.TXT", "README   TXT", "ReadMe.TXT"},
    {"notes", 30, "=/config/notes.TXT", "config", "config/notes.TXT", "notes    TXT", ""},
    {"empty", 0, "=EMPTY.TXT", "", "EMPTY.TXT", "EMPTY    TXT", ""},
    {"whole", 4096, "=data/whole.bin", "data", "data/whole.bin", "whole    bin", ""},
    {"onemore", 4097, "=data/OneMore.bin", "data", "data/OneMore.bin", "ONEMORE  BIN",
     "OneMore.bin"},
    {"large", 300000, "=data/nested/deep/Large File.Data.bin", "data/nested/deep",
     "data/nested/deep/Large File.Data.bin", "LARGEF~1 BIN", "Large File.Data.bin"},
    {"one", 5, "=data/Long Name One.txt", "data", "data/Long Name One.txt", "LONGNA~1 TXT",
     "Long Name One.txt"},
    {"two", 6, "=data/Long Name Two.txt", "data", "data/Long Name Two.txt", "LONGNA~2 TXT",
     "Long Name Two.txt"},
};

struct CardSize {
  const char* size;
  const char* fatType;  // as fsck.fat -v names it
};

void PrintTo(const CardSize& c, std::ostream* out) { *out << c.size; }

// The line mdir prints for the entry whose 8.3 name begins the line.
std::string MdirLine(const std::string& listing, const std::string& shortName) {
  std::size_t at = 0;
  while (at < listing.size()) {
    const std::size_t end = listing.find('\n', at);
    const std::string line = listing.substr(at, end - at);
    if (line.rfind(shortName + " ", 0) == 0) {
      return line;
    }
    at = end == std::string::npos ? listing.size() : end + 1;
  }
  return "";
}

class PutTest : public EndToEndTest {
 protected:
  // The -put options of kFiles, their sources written.
  std::vector<std::string> PutOptions() {
    std::vector<std::string> options;
    uint32_t seed = 1;
    for (const PutFile& file : kFiles) {
      const std::string source = dir_.WriteFile(file.source, e2e::MakePattern(file.bytes, seed++));
      options.push_back("-put");
      options.push_back(source + file.pathArgument);
    }
    return options;
  }

  // Every file of kFiles in the volume at `start`: its bytes, its names.
  std::string CheckFiles(const std::string& image, uint64_t start) {
    std::string failures;
    for (const PutFile& file : kFiles) {
      const std::string copy = Path("copy");
      const CommandResult read =
          RunTool("MTOOLS_SKIP_CHECK=1 mcopy -n -i " + e2e::MtoolsVolume(image, start) + " " +
                  ShellQuote(std::string("::") + file.path) + " " + ShellQuote(copy));
      if (read.status != 0 || e2e::ReadFile(copy) != e2e::ReadFile(Path(file.source))) {
        failures += std::string(file.path) + ": not read back as written\n" + read.output;
      }
      const CommandResult listing =
          RunTool("MTOOLS_SKIP_CHECK=1 mdir -i " + e2e::MtoolsVolume(image, start) + " " +
                  ShellQuote(std::string("::") + file.folder));
      const std::string line = MdirLine(listing.output, file.shortName);
      const std::string longName = file.longName;
      const bool named = longName.empty()
                             ? !line.empty() && line.back() == ' '
                             : line.size() > longName.size() &&
                                   line.substr(line.size() - longName.size() - 1) == " " + longName;
      if (!named) {
        failures += std::string(file.path) + ": mdir shows \"" + line + "\"\n" + listing.output;
      }
    }
    return failures;
  }
};

class PutOnCard : public PutTest, public testing::WithParamInterface<CardSize> {};

TEST_P(PutOnCard, FilesReadBackNamedAsWindowsNamesThemOnAnOtherwiseUnchangedCard) {
  const std::string firmware = Firmware("fw.sb", 300000);
  const std::string plain = Path("plain.img");
  const std::string card = Path("card.img");
  const CommandResult without =
      e2e::RunCardPrep({"-f", firmware, "-d", plain, "-size", GetParam().size});
  ASSERT_EQ(0, without.status) << without.output;
  std::vector<std::string> options = {"-f", firmware, "-d", card, "-size", GetParam().size};
  const std::vector<std::string> puts = PutOptions();
  options.insert(options.end(), puts.begin(), puts.end());
  const CommandResult with = e2e::RunCardPrep(options);
  ASSERT_EQ(0, with.status) << with.output;
  EXPECT_EQ(without.output.substr(without.output.find("\n\n")),
            with.output.substr(with.output.find("\n\n")))
      << "the same lines but the card's name";

  const std::vector<e2e::TableEntry> table = e2e::ReadTable(card);
  ASSERT_EQ(e2e::ReadTable(plain), table);
  ASSERT_FALSE(table.empty());
  const uint64_t start = table[0].start;
  const uint64_t count = table[0].size;
  EXPECT_EQ("", e2e::CheckFatVolume(card, start, count, "WinCE_1"));
  EXPECT_EQ("", CheckFiles(card, start));

  // Outside the FAT partition, and its boot sector, the card is the card without -put.
  const std::vector<uint8_t> before = e2e::ReadFile(plain);
  const std::vector<uint8_t> after = e2e::ReadFile(card);
  ASSERT_EQ(before.size(), after.size());
  const auto from = static_cast<std::ptrdiff_t>((start + 1) * e2e::kBlock);
  const auto to = static_cast<std::ptrdiff_t>((start + count) * e2e::kBlock);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + from, after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + to, before.end(), after.begin() + to));

  // -verify with the same files: the same card, one region per file and folder; then a byte of
  // one file changed is told in that file's region alone.
  std::vector<std::string> verify = {"-f", firmware, "-d", card, "-a", "-verify"};
  verify.insert(verify.end(), puts.begin(), puts.end());
  const CommandResult same = e2e::RunCardPrep(verify);
  EXPECT_EQ(0, same.status) << same.output;
  EXPECT_NE(std::string::npos, same.output.find("\ncard matches\n")) << same.output;
  const std::string region = "the file put at data/OneMore.bin, first block ";
  const std::size_t at = same.output.find(region);
  ASSERT_NE(std::string::npos, at) << same.output;
  uint64_t first = 0;
  ASSERT_EQ(1, std::sscanf(same.output.c_str() + at + region.size(), "%" SCNx64, &first));
  {
    std::fstream file(card, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(first * e2e::kBlock + 4096));
    file.put('!');
  }
  const CommandResult changed = e2e::RunCardPrep(verify);
  EXPECT_NE(0, changed.status);
  std::size_t differing = 0;
  for (std::size_t line = changed.output.find(": differs at "); line != std::string::npos;
       line = changed.output.find(": differs at ", line + 1)) {
    ++differing;
  }
  EXPECT_EQ(1u, differing) << changed.output;
  const std::size_t told = changed.output.find(region);
  ASSERT_NE(std::string::npos, told) << changed.output;
  EXPECT_NE(std::string::npos,
            changed.output.substr(told, changed.output.find('\n', told) - told).find("differs"))
      << changed.output;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PutOnCard,
                         testing::Values(CardSize{"3M", "FAT12"}, CardSize{"16M", "FAT16"},
                                         CardSize{"64M", "FAT32"}),
                         [](const testing::TestParamInfo<CardSize>& param) {
                           return std::string(param.param.fatType);
                         });

// -plan lists the files with their blocks, -log records them with their SHA-256.
TEST_F(PutTest, PlanListsAndLogRecordsTheFiles) {
  const std::string firmware = Firmware("fw.sb", 300000);
  const std::string card = Path("card.img");
  const std::string serial = dir_.WriteFile("serial.txt", e2e::MakePattern(8, 7));
  const std::string empty = dir_.WriteFile("empty", {});
  const std::vector<std::string> puts = {"-put", serial, "-put", empty + "=a/Empty File"};
  std::vector<std::string> plan = {"-f", firmware, "-d", card, "-size", "64M", "-plan"};
  plan.insert(plan.end(), puts.begin(), puts.end());
  const CommandResult planned = e2e::RunCardPrep(plan);
  ASSERT_EQ(0, planned.status) << planned.output;
  EXPECT_NE(std::string::npos,
            planned.output.find("\nfile put 1 = serial.txt, 8 bytes, first block 0x"))
      << planned.output;
  EXPECT_NE(std::string::npos,
            planned.output.find("\nfile put 2 = a/Empty File, 0 bytes, no clusters\n"))
      << planned.output;

  const std::string log = Path("run.log");
  std::vector<std::string> run = {"-f", firmware, "-d", card, "-size", "64M", "-log", log};
  run.insert(run.end(), puts.begin(), puts.end());
  const CommandResult done = e2e::RunCardPrep(run);
  ASSERT_EQ(0, done.status) << done.output;
  const CommandResult sum = RunTool("sha256sum " + ShellQuote(serial));
  const std::vector<uint8_t> line = e2e::ReadFile(log);
  const std::string text(line.begin(), line.end());
  EXPECT_NE(std::string::npos,
            text.find("\"files\": [{\"path\": \"serial.txt\", \"source\": \"" + serial +
                      "\", \"bytes\": 8, \"sha256\": \"" + sum.output.substr(0, 64) +
                      "\"}, {\"path\": \"a/Empty File\", \"source\": \"" + empty +
                      "\", \"bytes\": 0, \"sha256\": "
                      "\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"}]"))
      << text;
}

// A -bcb card has its FAT partition at block 0, and takes files there; a loop device takes them
// as an image file does.
TEST_F(PutTest, BcbCardAndLoopDevice) {
  const std::string firmware = Firmware("fw.sb", 300000);
  const std::string bcb = Path("bcb.img");
  std::vector<std::string> options = {"-f", firmware, "-d", bcb, "-size", "16M", "-bcb"};
  const std::vector<std::string> puts = PutOptions();
  options.insert(options.end(), puts.begin(), puts.end());
  const CommandResult made = e2e::RunCardPrep(options);
  ASSERT_EQ(0, made.status) << made.output;
  EXPECT_EQ("", CheckFiles(bcb, 0));

  if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string card = Path("card.img");
  ASSERT_EQ(0, RunTool("truncate -s 64M " + ShellQuote(card)).status);
  {
    LoopDevice loop(card);
    std::vector<std::string> run = {"-f", firmware, "-d", loop.Path()};
    run.insert(run.end(), puts.begin(), puts.end());
    const CommandResult written = e2e::RunCardPrep(run);
    ASSERT_EQ(0, written.status) << written.output;
  }
  const std::vector<e2e::TableEntry> table = e2e::ReadTable(card);
  ASSERT_FALSE(table.empty());
  EXPECT_EQ("", e2e::CheckFatVolume(card, table[0].start, table[0].size, "WinCE_1"));
  EXPECT_EQ("", CheckFiles(card, table[0].start));
}

// Each refusal: one line, exit status 1, the card as it was.
struct PutRefusal {
  const char* name;
  std::vector<std::string> options;  // after -f and -d; {a} is a small file, {big} a large one
  const char* line;                  // the line's start; {a}, {big} as above
};

void PrintTo(const PutRefusal& c, std::ostream* out) { *out << c.name; }

class PutRefused : public PutTest, public testing::WithParamInterface<PutRefusal> {};

TEST_P(PutRefused, OneLineAndTheCardUntouched) {
  const std::string firmware = Firmware("fw.sb", 300000);
  const std::string card = Path("card.img");
  const CommandResult made = e2e::RunCardPrep({"-f", firmware, "-d", card, "-size", "16M"});
  ASSERT_EQ(0, made.status) << made.output;
  const std::string before = e2e::Fingerprint(card);
  const std::string small = dir_.WriteFile("a.txt", e2e::MakePattern(10, 3));
  const std::string big = dir_.WriteFile("big.bin", e2e::MakePattern(20u << 20, 4));
  const auto resolve = [&](std::string text) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{a}", small},
                                     std::pair<std::string, std::string>{"{big}", big}}) {
      for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
        text.replace(at, key.size(), value);
      }
    }
    return text;
  };
  std::vector<std::string> options = {"-f", firmware, "-d", card};
  for (const std::string& option : GetParam().options) {
    options.push_back(resolve(option));
  }
  const CommandResult run = e2e::RunCardPrep(options);
  EXPECT_EQ(1, run.status);
  const std::string line = "Exception found: " + resolve(GetParam().line);
  const std::size_t last = run.output.rfind("Exception found: ");
  ASSERT_NE(std::string::npos, last) << run.output;
  EXPECT_EQ(line, run.output.substr(last, line.size())) << run.output;
  EXPECT_EQ(run.output.size(), run.output.find('\n', last) + 1) << "one line: " << run.output;
  EXPECT_EQ(before, e2e::Fingerprint(card)) << "the card changed";
}

const PutRefusal kRefusals[] = {
    {"SamePathWithoutCase",
     {"-a", "-put", "{a}=x/A.txt", "-put", "{a}=X/a.TXT"},
     "cannot put {a} at X/a.TXT: x/A.txt goes there already, from {a} (FAT compares names "
     "without case)\n"},
    {"ForbiddenCharacter",
     {"-a", "-put", "{a}=bad*name.txt"},
     "cannot put {a} at bad*name.txt: a FAT name cannot hold '*'\n"},
    {"EmptyPart",
     {"-a", "-put", "{a}=a//b.txt"},
     "cannot put {a} at a//b.txt: the path has an "
     "empty part\n"},
    {"DotDot",
     {"-a", "-put", "{a}=../b.txt"},
     "cannot put {a} at ../b.txt: a FAT name cannot be "
     "\".\" or \"..\"\n"},
    {"TrailingDot",
     {"-a", "-put", "{a}=name."},
     "cannot put {a} at name.: a FAT name cannot end in a dot or a space\n"},
    {"NameTooLong", {"-a", "-put", "{a}=" + std::string(256, 'n')}, "cannot put {a} at nnnn"},
    {"FileWhereAFolderGoes",
     {"-a", "-put", "{a}=x", "-put", "{a}=x/y"},
     "cannot put {a} at x/y: x is a file put by {a}, not a folder\n"},
    {"LargerThanTheFreeSpace",
     {"-a", "-put", "{big}"},
     "cannot put {big} at big.bin: the files put need more than the "},
    {"SourceMissing", {"-a", "-put", "{a}.missing"}, "{a}.missing: No such file or directory\n"},
    {"InPlaceUpdate",
     {"-put", "{a}"},
     "-put: an in-place update formats no FAT partition (-a lays the card out anew)\n"},
    {"NoFormat", {"-a", "-n", "-put", "{a}"}, "-put: -n formats no FAT partition\n"},
    {"Raw", {"-raw", "-put", "{a}"}, "-put: -raw and -img write no FAT partition\n"},
};

INSTANTIATE_TEST_SUITE_P(Refusals, PutRefused, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<PutRefusal>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
