// -verify on the simulated card, which counts every byte read from it and written to it: a
// prepared card is read once where the plan writes (the extra image's mapped ranges only, with
// a block map) and never written.
//
// The card is a block device read past the page cache: each region's blocks are read once, and
// a region read twice would count twice. Beyond the regions, the plan the card is checked
// against is made from what the card holds: the partition table in block 0 and, for an
// update, the firmware partition's first blocks, read before the regions. Others may look at
// a new disk as well (a -list of a test beside this one opens every disk and reads its first
// blocks). Hence the bytes read are the planned bytes and at most kOtherBytes more: far less
// than any region but the one-block ones.

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "SimulatedCard.h"
#include "VerifyLines.h"

namespace {

constexpr uint64_t kMiB = 0x100000;
constexpr uint64_t kOtherBytes = 64 * 1024;

class VerifySimulatedCard : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (const std::string reason = SimulatedCard::Unavailable(); !reason.empty()) {
      GTEST_SKIP() << "no simulated card: " << reason;
    }
    if (!HaveTool("bmaptool")) {
      GTEST_SKIP() << "bmaptool is not installed (Debian package bmap-tools)";
    }
    firmware_ = Firmware("fw.sb", 300001);
    update_ = Firmware("fw2.sb", 200001, 2);
    extra_ = e2e::MakeExt3(Path("extra.ext3"), 8, "on the card\n");
    ASSERT_EQ(0, RunTool("bmaptool -q create -o " + ShellQuote(extra_ + ".bmap") + " " +
                         ShellQuote(extra_))
                     .status);
    ASSERT_EQ(0, RunTool("gzip -k " + ShellQuote(extra_)).status);
  }

  // The bytes the extra image's map says hold data.
  uint64_t MappedBytes() const {
    const std::vector<uint8_t> map = e2e::ReadFile(extra_ + ".bmap");
    const std::string text(map.begin(), map.end());
    std::smatch blocks;
    std::smatch size;
    EXPECT_TRUE(std::regex_search(text, blocks, std::regex("<MappedBlocksCount> *([0-9]+)")));
    EXPECT_TRUE(std::regex_search(text, size, std::regex("<BlockSize> *([0-9]+)")));
    return std::stoull(blocks[1]) * std::stoull(size[1]);
  }

  std::string firmware_;
  std::string update_;
  std::string extra_;
};

// The bytes of the regions, with the extra image's when `withExtra`.
uint64_t BytesOf(const std::vector<verify_lines::Region>& regions, bool withExtra) {
  uint64_t blocks = 0;
  for (const verify_lines::Region& region : regions) {
    if (withExtra || region.name != "the extra image") {
      blocks += region.count;
    }
  }
  return blocks * e2e::kBlock;
}

TEST_F(VerifySimulatedCard, ReadsThePlannedBytesOnceAndWritesNone) {
  struct Case {
    const char* name;
    std::vector<std::string> before;   // a run before the one verified; none when empty
    std::vector<std::string> options;  // the run verified, after -d card
    bool mapped;                       // the extra image is read through its map
  };
  const Case cases[] = {
      {"full layout, the whole extra image",
       {},
       {"-a", "-f", firmware_, "-e", extra_, "-nobmap"},
       false},
      {"full layout, the image decoded as it is read",
       {},
       {"-a", "-f", firmware_, "-e", extra_ + ".gz", "-nobmap"},
       false},
      {"full layout, the mapped ranges of the image",
       {},
       {"-a", "-f", firmware_, "-e", extra_},
       true},
      {"in-place update", {"-a", "-f", firmware_, "-e", extra_}, {"-f", update_}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedCardOptions options;
    options.capacity = 64 * kMiB;
    SimulatedCard card(options);
    for (const std::vector<std::string>* run : {&c.before, &c.options}) {
      if (!run->empty()) {
        std::vector<std::string> words = *run;
        words.insert(words.end(), {"-d", card.Device()});
        const CommandResult made = e2e::RunCardPrep(words);
        ASSERT_EQ(0, made.status) << made.output;
      }
    }
    card.ResetCounters();
    std::vector<std::string> verify = c.options;
    verify.insert(verify.end(), {"-d", card.Device(), "-verify"});
    const CommandResult verified = e2e::RunCardPrep(verify);
    ASSERT_EQ(0, verified.status) << verified.output;
    const SimulatedCardCounters counters = card.Counters();
    EXPECT_EQ(0u, counters.bytesWritten);

    const std::vector<verify_lines::Region> regions = verify_lines::Regions(verified.output);
    const uint64_t planned =
        c.mapped ? BytesOf(regions, false) + MappedBytes() : BytesOf(regions, true);
    EXPECT_LE(planned, counters.bytesRead) << verified.output;
    EXPECT_LE(counters.bytesRead, planned + kOtherBytes) << verified.output;
  }
}

}  // namespace
