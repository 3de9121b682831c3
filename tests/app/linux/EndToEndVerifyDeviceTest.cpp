// -verify on a real block device: cards prepared on loop devices match when verified there with
// the same options, also through a loop device attached read-only, and the device's bytes stay
// as they were; one change made on the device with dd or mtools is told in its region.
// Skipped, with the reason, where no loop device can be attached.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "LoopDevice.h"
#include "VerifyLines.h"

namespace {

using verify_lines::DiffersAt;
using verify_lines::Find;
using verify_lines::Region;
using verify_lines::Regions;

constexpr char kInUse[] = "formatted as planned, in use since";

class VerifyLoopDevice : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
      GTEST_SKIP() << why;
    }
    firmware_ = Firmware("fw.sb", 300001);
    update_ = Firmware("fw2.sb", 200001, 2);
    extra_ = e2e::MakeExt3(Path("extra.ext3"), 8, "on the card\n");
  }

  // The words of a command line, with the inputs' short names for their paths.
  std::vector<std::string> Words(const std::vector<std::string>& words) const {
    std::vector<std::string> out;
    for (const std::string& word : words) {
      out.push_back(word == "FW"      ? firmware_
                    : word == "FW2"   ? update_
                    : word == "EXTRA" ? extra_
                                      : word);
    }
    return out;
  }

  static CommandResult Run(const std::vector<std::string>& options, const std::string& device,
                           bool verify) {
    std::vector<std::string> run = options;
    run.insert(run.end(), {"-d", device});
    if (verify) {
      run.push_back("-verify");
    }
    return e2e::RunCardPrep(run);
  }

  // A new 64 MiB card file with the runs made on it through a loop device.
  std::string Prepare(const std::string& name, const std::vector<std::vector<std::string>>& runs) {
    const std::string card = Path(name);
    EXPECT_EQ(0, RunTool("truncate -s 64M " + ShellQuote(card)).status);
    LoopDevice loop(card);
    for (const std::vector<std::string>& run : runs) {
      const CommandResult made = Run(Words(run), loop.Path(), false);
      EXPECT_EQ(0, made.status) << made.output;
    }
    return card;
  }

  // Byte `offset` of the device replaced by another with dd, as a user would change it.
  static void DdByte(const std::string& device, uint64_t offset) {
    const std::vector<uint8_t> found = e2e::ReadBytes(device, offset, 1);
    ASSERT_EQ(1u, found.size()) << device;
    char command[96];
    std::snprintf(command, sizeof command, "printf '\\%03o' | dd of=", (found[0] ^ 0x5a) & 0xff);
    ASSERT_EQ(0, RunTool(command + ShellQuote(device) + " bs=1 seek=" + std::to_string(offset) +
                         " count=1 conv=notrunc,fsync status=none")
                     .status);
    ASSERT_NE(found, e2e::ReadBytes(device, offset, 1));
  }

  std::string firmware_;
  std::string update_;
  std::string extra_;
};

// Each kind of run verified with its own options on the loop device it was made on, then on a
// loop device attached read-only (a write-protected card): the card matches both times, and
// the card file's bytes (and which of its stretches are allocated) are what they were.
TEST_F(VerifyLoopDevice, PreparedCardsMatchAndStayUnchanged) {
  struct Made {
    const char* name;
    std::vector<std::vector<std::string>> runs;  // before -d device; the last one is verified
    std::vector<std::string> regions;
  };
  const std::vector<Made> cards = {
      {"full layout with an extra image",
       {{"-a", "-f", "FW", "-e", "EXTRA", "-nobmap"}},
       {"the LDT block", "the reserved blocks", "the config block", "the firmware",
        "the first FAT partition", "the MBR entries", "the extra image"}},
      {"in-place update",
       {{"-a", "-f", "FW", "-e", "EXTRA"}, {"-f", "FW2"}},
       {"the LDT block", "the reserved blocks", "the config block", "the firmware"}},
      {"raw write",
       {{"-raw", "-offset", "0x100000", "-skip", "1000", "-img", "FW"}},
       {"the firmware"}},
  };
  for (const Made& made : cards) {
    SCOPED_TRACE(made.name);
    const std::string card = Prepare("card.img", made.runs);
    const std::string before = e2e::Fingerprint(card);
    for (const LoopDevice::Access access :
         {LoopDevice::Access::kReadWrite, LoopDevice::Access::kReadOnly}) {
      SCOPED_TRACE(access == LoopDevice::Access::kReadOnly ? "read-only" : "read-write");
      LoopDevice loop(card, access);
      const CommandResult verified = Run(Words(made.runs.back()), loop.Path(), true);
      EXPECT_EQ(0, verified.status) << verified.output;
      std::vector<std::string> names;
      for (const Region& region : Regions(verified.output)) {
        names.push_back(region.name);
        EXPECT_EQ("same", region.result) << region.name;
      }
      EXPECT_EQ(made.regions, names) << verified.output;
      EXPECT_NE(std::string::npos, verified.output.find("\ncard matches\n")) << verified.output;
    }
    EXPECT_EQ(before, e2e::Fingerprint(card)) << "-verify changed the card";
    std::remove(card.c_str());
  }
}

// One change made on the device itself: a byte of the firmware or of the extra image written
// with dd differs at its block; a byte of the extra partition past the image is not the run's
// and does not count; a file copied into the FAT partition with mtools leaves it formatted as
// planned, in use since.
TEST_F(VerifyLoopDevice, OneChangeOnTheDeviceIsToldInItsRegion) {
  enum class At { kFirstBlockPlus, kLastBlock, kPastTheEnd };  // of the region
  struct Change {
    const char* name;
    const char* region;  // the region changed, as -verify names it
    At at;
    uint32_t blocks;     // with kFirstBlockPlus
    uint32_t offset;     // the byte within the block
    bool fileIntoFat;    // mcopy a file into the FAT partition instead of dd
    const char* result;  // the region's result; empty for "differs at" the block changed
  };
  const Change changes[] = {
      {"a byte of the firmware's last block", "the firmware", At::kLastBlock, 0, 10, false, ""},
      {"a byte of the extra image", "the extra image", At::kFirstBlockPlus, 2, 56, false, ""},
      {"a byte of the extra partition past the image", "the extra image", At::kPastTheEnd, 0, 3,
       false, "same"},
      {"a file copied into the FAT partition", "the first FAT partition", At::kFirstBlockPlus, 0, 0,
       true, kInUse},
  };
  const std::vector<std::string> options = Words({"-a", "-f", "FW", "-e", "EXTRA", "-nobmap"});
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const std::string card = Prepare("card.img", {options});
    LoopDevice loop(card);
    const std::vector<Region> clean = Regions(Run(options, loop.Path(), true).output);
    const Region region = Find(clean, change.region);
    ASSERT_EQ(change.region, region.name);
    const uint64_t block = change.at == At::kLastBlock    ? region.start + region.count - 1
                           : change.at == At::kPastTheEnd ? region.start + region.count
                                                          : region.start + change.blocks;
    if (change.at == At::kPastTheEnd) {
      const std::vector<e2e::TableEntry> table = e2e::ReadTable(card);
      ASSERT_EQ(3u, table.size());
      ASSERT_LT(block, table[2].start + table[2].size) << "the extra partition ends at the image";
    }
    if (change.fileIntoFat) {
      const std::string file = dir_.WriteFile("note.txt", std::vector<uint8_t>{'h', 'i', '\n'});
      const CommandResult copied = RunTool("mcopy -i " + ShellQuote(loop.Path()) + "@@" +
                                           std::to_string(region.start * e2e::kBlock) + " " +
                                           ShellQuote(file) + " ::note.txt");
      ASSERT_EQ(0, copied.status) << copied.output;
    } else {
      DdByte(loop.Path(), block * e2e::kBlock + change.offset);
    }

    const CommandResult changed = Run(options, loop.Path(), true);
    const std::vector<Region> regions = Regions(changed.output);
    const std::string expected = *change.result ? change.result : DiffersAt(block);
    EXPECT_EQ(expected, Find(regions, change.region).result) << changed.output;
    const bool differs = expected.rfind("differs", 0) == 0;
    EXPECT_EQ(differs ? 1 : 0, changed.status) << changed.output;
    const std::string verdict =
        differs ? "card differs: 1 of " + std::to_string(regions.size()) + " regions\n"
                : "card matches\n";
    EXPECT_NE(std::string::npos, changed.output.find(verdict)) << changed.output;
  }
}

// -cards over two loop devices prepared together, one of them changed with dd: each card is
// told on its own lines, the changed one differs in its config block and is the one not done.
TEST_F(VerifyLoopDevice, SeveralCards) {
  const std::string first = Path("first.img");
  const std::string second = Path("second.img");
  ASSERT_EQ(0, RunTool("truncate -s 64M " + ShellQuote(first) + " " + ShellQuote(second)).status);
  LoopDevice one(first);
  LoopDevice two(second);
  std::vector<std::string> options = Words({"-a", "-f", "FW", "-e", "EXTRA", "-cards"});
  options.insert(options.end(), {one.Path(), two.Path()});
  const CommandResult made = e2e::RunCardPrep(options);
  ASSERT_EQ(0, made.status) << made.output;

  options.push_back("-verify");
  const Region config =
      Find(Regions(e2e::RunCardPrep(options).output, two.Path()), "the config block");
  ASSERT_EQ("the config block", config.name);
  DdByte(two.Path(), config.start * e2e::kBlock + 20);
  const CommandResult verified = e2e::RunCardPrep(options);
  EXPECT_EQ(1, verified.status) << verified.output;
  EXPECT_NE(std::string::npos, verified.output.find(one.Path() + ": card matches\n"))
      << verified.output;
  EXPECT_EQ(DiffersAt(config.start),
            Find(Regions(verified.output, two.Path()), "the config block").result)
      << verified.output;
  for (const Region& region : Regions(verified.output, one.Path())) {
    EXPECT_EQ("same", region.result) << region.name;
  }
  EXPECT_NE(std::string::npos,
            verified.output.find(two.Path() + ": card differs: 1 of 7 regions\n"))
      << verified.output;
  EXPECT_NE(std::string::npos, verified.output.find("2 cards: 1 done, 1 failed\n"))
      << verified.output;
}

}  // namespace
