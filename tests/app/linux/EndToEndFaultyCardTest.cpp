// The built program on cards that misbehave: a simulated card (a FUSE file system behind a loop
// device) that drops writes, fails requests, holds fewer blocks than it reports or is pulled
// out, a card attached read-only (its write-protect switch), and a run stopped with Ctrl-C.
// Every such run ends with exit status 1 and one "Exception found: ..." line; a healthy card
// ends with "done!" and is left exactly as an image file of the same size is.
// Skipped, with the reason, where the machine can host no simulated card.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "BackgroundRun.h"
#include "EndToEndFixture.h"
#include "LoopDevice.h"
#include "SimulatedCard.h"

namespace {

constexpr uint64_t kMiB = 0x100000;
constexpr uint64_t kCardBytes = 64 * kMiB;

using Clock = std::chrono::steady_clock;

// A card of kCardBytes, with what the test changes set on the value.
SimulatedCardOptions Card() {
  SimulatedCardOptions options;
  options.capacity = kCardBytes;
  return options;
}

std::string LastLine(const std::string& output) {
  std::string text = output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  const size_t start = text.find_last_of("\r\n");
  return start == std::string::npos ? text : text.substr(start + 1);
}

class FaultyCardTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (const std::string reason = SimulatedCard::Unavailable(); !reason.empty()) {
      GTEST_SKIP() << "no simulated card: " << reason;
    }
    firmware_ = Firmware("fw.sb", 300000);
    extra_ = e2e::MakeExt3(Path("root.ext3"), 4, "extra partition\n");
  }

  // The full layout with the extra image onto the card.
  std::vector<std::string> Layout(const std::string& drive) const {
    return {"-a", "-f", firmware_, "-e", extra_, "-d", drive};
  }

  // The layout on an image file of the card's size: where each partition lands.
  std::vector<e2e::TableEntry> ImageLayout(const std::string& image) const {
    RunTool("truncate -s " + std::to_string(kCardBytes) + " " + ShellQuote(image));
    const CommandResult run = e2e::RunCardPrep(Layout(image));
    EXPECT_EQ(0, run.status) << run.output;
    return e2e::ReadTable(image);
  }

  std::string firmware_;
  std::string extra_;
};

// A card that does its job ends with the lines of an image file, and its bytes are those the
// image file got: the capacity probe left nothing behind, the read-back found all as written.
TEST_F(FaultyCardTest, HealthyCardIsLaidOutReadBackAndLeftAsAnImageFile) {
  const std::string image = Path("card.img");
  ImageLayout(image);
  SimulatedCard card(Card());
  card.ResetCounters();  // what attaching the loop device read
  const CommandResult run = e2e::RunCardPrep(Layout(card.Device()));
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ("done!", LastLine(run.output));
  EXPECT_EQ(RunTool("cmp " + ShellQuote(image) + " " + ShellQuote(card.BackingFile())).status, 0);
  // The read-back read every byte written (the bench holds the figures).
  const SimulatedCardCounters counters = card.Counters();
  EXPECT_GE(counters.bytesRead, counters.bytesWritten);
}

// Writes the card dropped or failed, wherever they lie, end the run before "done!".
TEST_F(FaultyCardTest, LostWritesEndTheRunWithItsException) {
  const std::vector<e2e::TableEntry> table = ImageLayout(Path("card.img"));
  ASSERT_EQ(3u, table.size());
  const auto at = [&](size_t entry, uint64_t blocksIn) {
    return (table[entry].start + blocksIn) * e2e::kBlock;
  };
  struct Case {
    const char* name;
    bool dropped;  // else failing (EIO)
    uint64_t start;
    const char* expected;  // in the last line
  };
  // The card was used before: a write it drops leaves other bytes than those written.
  std::vector<uint8_t> used(kCardBytes, 0xa5);
  const Case cases[] = {
      {"block 0 dropped", true, 0, "read back verify failure"},
      {"FAT data dropped", true, at(0, 64), "read back verify failure"},
      {"firmware dropped", true, at(1, 8), "read back verify failure"},
      {"extra image dropped", true, at(2, 100), "read back verify failure"},
      {"extra image failing", false, at(2, 100), "Exception found: "},
      {"firmware failing", false, at(1, 8), "Exception found: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedCardOptions options = Card();
    options.backingFile = Path("used.bin");
    e2e::WriteFile(options.backingFile, used);
    (c.dropped ? options.droppedWrites : options.badRanges).push_back({c.start, e2e::kBlock});
    SimulatedCard card(options);
    const CommandResult run = e2e::RunCardPrep(Layout(card.Device()));
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_EQ(0u, LastLine(run.output).rfind("Exception found: ", 0)) << run.output;
    EXPECT_NE(std::string::npos, LastLine(run.output).find(c.expected)) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("done!")) << run.output;
  }
}

// A counterfeit card wraps writes past its real size onto earlier blocks: refused before the
// first write, and left as it was (its block 0 included).
TEST_F(FaultyCardTest, CounterfeitCapacityIsRefusedAndTheCardLeftAsItWas) {
  // The common fakes hold a power of two of bytes; one block short wraps the last onto block 0.
  for (const uint64_t realSize : {kCardBytes / 2, kCardBytes / 8, kCardBytes - e2e::kBlock}) {
    SCOPED_TRACE(realSize);
    SimulatedCardOptions options = Card();
    options.realSize = realSize;
    SimulatedCard card(options);
    std::vector<uint8_t> before(realSize);
    for (size_t i = 0; i < before.size(); i += 509) {
      before[i] = static_cast<uint8_t>(i / 509 + 1);
    }
    e2e::WriteFile(card.BackingFile(), before);
    const CommandResult run = e2e::RunCardPrep(Layout(card.Device()));
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_EQ(
        "Exception found: the card holds fewer blocks than it reports (a counterfeit capacity): "
        "nothing was written",
        LastLine(run.output));
    EXPECT_TRUE(before == e2e::ReadFile(card.BackingFile()));
  }
}

// A card pulled out mid-run (every request fails from then on, with the error a reader gives)
// ends the run within seconds, without retries.
TEST_F(FaultyCardTest, RemovedCardEndsTheRunAtOnce) {
  for (const char* error : {"EIO", "ENODEV", "ENXIO", "ENOMEDIUM"}) {
    for (const uint64_t after : {uint64_t{0}, 2 * kMiB}) {
      SCOPED_TRACE(std::string(error) + " after " + std::to_string(after));
      SimulatedCardOptions options = Card();
      options.removeAfter = after;
      options.removedError = error;
      SimulatedCard card(options);
      const Clock::time_point start = Clock::now();
      const CommandResult run = e2e::RunCardPrep(Layout(card.Device()));
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
      EXPECT_EQ(1, run.status) << run.output;
      EXPECT_EQ(0u, LastLine(run.output).rfind("Exception found: ", 0)) << run.output;
    }
  }
}

// A card that stops answering after the last write (pulled out before the read-back: its reads
// fail with EIO) ends with the read's failure, not with a difference: all was written (the card
// holds what the image file got) and only the read-back could not read it.
TEST_F(FaultyCardTest, CardUnreadableAtTheReadBackEndsWithTheFailedRead) {
  const std::string image = Path("card.img");
  const std::vector<e2e::TableEntry> table = ImageLayout(image);
  ASSERT_EQ(3u, table.size());
  SimulatedCardOptions options = Card();
  options.unreadable.push_back({(table[2].start + 100) * e2e::kBlock, e2e::kBlock});
  SimulatedCard card(options);
  const CommandResult run = e2e::RunCardPrep(Layout(card.Device()));
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_EQ("Exception found: -36 Failed to read sector", LastLine(run.output));
  EXPECT_EQ(std::string::npos, run.output.find("read back verify failure")) << run.output;
  EXPECT_EQ(RunTool("cmp " + ShellQuote(image) + " " + ShellQuote(card.BackingFile())).status, 0);
}

// A write-protected card (a loop device attached read-only): refused before anything is
// written by a full layout, an in-place update and a raw write, while -i still reports on it.
TEST_F(FaultyCardTest, WriteProtectedCardIsRefusedAndStillReportedOn) {
  const std::string image = Path("card.img");
  ImageLayout(image);
  const std::string fingerprint = e2e::Fingerprint(image);
  LoopDevice loop(image, LoopDevice::Access::kReadOnly);
  const std::vector<std::vector<std::string>> runs = {
      Layout(loop.Path()),
      {"-f", firmware_, "-d", loop.Path()},
      {"-raw", "-offset", "0x400", "-f", firmware_, "-d", loop.Path()}};
  for (const std::vector<std::string>& options : runs) {
    SCOPED_TRACE(testing::PrintToString(options));
    const CommandResult run = e2e::RunCardPrep(options);
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_EQ("Exception found: the card is write-protected (read-only): nothing was written",
              LastLine(run.output));
  }
  const CommandResult info = e2e::RunCardPrep({"-f", firmware_, "-d", loop.Path(), "-i"});
  EXPECT_EQ(0, info.status) << info.output;
  EXPECT_NE(std::string::npos, info.output.find("firmware partition valid = yes")) << info.output;
  EXPECT_EQ(fingerprint, e2e::Fingerprint(image));
}

// Ctrl-C or SIGTERM while writing: the run stops at the next piece, releases the card and says
// that it is incomplete; a second Ctrl-C ends the program at once.
TEST_F(FaultyCardTest, InterruptedRunStopsAtTheNextPiece) {
  const std::string big = e2e::MakeExt3(Path("big.ext3"), 24, "big\n");
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    SimulatedCardOptions options = Card();
    options.writeRate = 4 * kMiB;
    SimulatedCard card(options);
    BackgroundRun run({"-a", "-f", firmware_, "-e", big, "-d", card.Device()}, Path("out.txt"));
    ASSERT_TRUE(run.Started());
    // Past the FAT and the firmware, inside the extra image.
    ASSERT_TRUE(BackgroundRun::WaitForWrites(card, 8 * kMiB, std::chrono::seconds(60)));
    const Clock::time_point sent = Clock::now();
    run.Signal(signal);
    EXPECT_EQ(1, run.Wait());
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2));
    EXPECT_EQ(
        "Exception found: interrupted while writing: the card is incomplete and must be "
        "prepared again",
        LastLine(run.Output()));
    // The card was released: it can be opened for exclusive use again.
    const CommandResult info = e2e::RunCardPrep({"-f", firmware_, "-d", card.Device(), "-i"});
    EXPECT_EQ(0, info.status) << info.output;
  }
  SimulatedCardOptions options = Card();
  options.writeRate = kMiB / 2;
  SimulatedCard card(options);
  BackgroundRun run({"-a", "-f", firmware_, "-e", big, "-d", card.Device()}, Path("out.txt"));
  ASSERT_TRUE(BackgroundRun::WaitForWrites(card, 2 * kMiB, std::chrono::seconds(60)));
  // A second SIGINT sent while the first is still pending (the program waits for its write)
  // would merge with it: the second request here is a SIGTERM, which the same handler takes.
  run.Signal(SIGINT);
  run.Signal(SIGTERM);
  EXPECT_EQ(1, run.Wait());
  EXPECT_EQ(std::string::npos, run.Output().find("Exception found")) << run.Output();
}

}  // namespace
