// Several cards in one run (-cards), with the built program: image files of different sizes each
// end as a run on it alone leaves it, with the lines of that run prefixed by the card's name; a
// card named twice is refused before anything is written; -log leaves one JSON record per card
// that Python's json module reads and sha256sum agrees with; on simulated cards one card with a
// bad range fails alone, and Ctrl-C stops every card.

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BackgroundRun.h"
#include "EndToEndFixture.h"
#include "LoopDevice.h"
#include "SimulatedCard.h"

namespace {

constexpr uint64_t kMiB = 0x100000;

// The program's words run from `folder`.
CommandResult RunIn(const std::string& folder, const std::vector<std::string>& options) {
  std::string command = "cd " + ShellQuote(folder) + " && " + ShellQuote(CARDPREP_BINARY);
  for (const std::string& option : options) {
    command += " " + ShellQuote(option);
  }
  return RunTool(command);
}

// The lines a card's run printed among those of several, its prefix taken off.
std::string LinesOf(const std::string& output, const std::string& card) {
  std::istringstream lines(output);
  std::string line;
  std::string own;
  const std::string prefix = card + ": ";
  while (std::getline(lines, line)) {
    if (line.rfind(prefix, 0) == 0) {
      own += line.substr(prefix.size()) + "\n";
    }
  }
  return own;
}

// A single run's output without its progress pieces ("write N%" and a carriage return), which
// a run on several cards does not print away from a terminal.
std::string WithoutProgress(std::string output) {
  for (std::size_t at = output.find("write "); at != std::string::npos;
       at = output.find("write ", at)) {
    const std::size_t end = output.find('\r', at);
    if (end == std::string::npos || output.compare(end - 1, 1, "%") != 0) {
      ++at;
      continue;
    }
    output.erase(at, end + 1 - at);
  }
  return output;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Sha256Of(const std::string& path) {
  const std::string line = RunTool("sha256sum " + ShellQuote(path)).output;
  return line.substr(0, line.find(' '));
}

class EndToEndSeveralCards : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    firmware = Firmware("fw.sb", 300000);
    extra = e2e::MakeExt3(Path("root.ext3"), 4, "extra partition\n");
  }

  std::string firmware;
  std::string extra;
};

TEST_F(EndToEndSeveralCards, EachImageFileEndsAsItsSingleRunLeavesIt) {
  if (!HaveTool("python3")) {
    GTEST_SKIP() << "python3 is not installed; the log cannot be read back";
  }
  const std::map<std::string, std::string> sizes = {
      {"a.img", "64M"}, {"b.img", "96M"}, {"c.img", "130M"}};
  for (const char* folder : {"batch", "single"}) {
    std::filesystem::create_directory(Path(folder));
    for (const auto& [name, size] : sizes) {
      ASSERT_EQ(0, RunTool("truncate -s " + size + " " + Path(folder) + "/" + name).status);
    }
  }
  const std::vector<std::string> inputs = {"-a", "-f", firmware, "-e", extra};
  std::vector<std::string> batch = inputs;
  batch.insert(batch.end(), {"-cards", "a.img", "b.img", "c.img", "-log", Path("cards.log")});
  const CommandResult run = RunIn(Path("batch"), batch);
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_TRUE(EndsWith(run.output, "3 cards: 3 done, 0 failed\n")) << run.output;

  for (const auto& [name, size] : sizes) {
    SCOPED_TRACE(name);
    std::vector<std::string> single = inputs;
    single.insert(single.end(), {"-d", name});
    const CommandResult alone = RunIn(Path("single"), single);
    ASSERT_EQ(0, alone.status) << alone.output;
    EXPECT_EQ(WithoutProgress(alone.output), LinesOf(run.output, name));
    EXPECT_EQ(
        0, RunTool("cmp " + Path("batch") + "/" + name + " " + Path("single") + "/" + name).status);
  }

  // The record of each card, read with Python's json module.
  const std::string script =
      "import json, sys\n"
      "for line in open(sys.argv[1]):\n"
      "    r = json.loads(line)\n"
      "    i = r['inputs']\n"
      "    print(r['device'], r['result'], r['message'], r['bytes'], i['firmware']['sha256'],\n"
      "          i['firmware']['bytes'], i['extra_image']['sha256'], i['extra_image']['bytes'],\n"
      "          len(r['plan']['entries']), r['bytes_written'] > 0,\n"
      "          r['bytes_read_back'] > 0, r['time'].endswith('Z'))\n";
  const CommandResult records =
      RunTool("python3 -c " + ShellQuote(script) + " " + ShellQuote(Path("cards.log")) + " | sort");
  ASSERT_EQ(0, records.status) << records.output;
  const std::string inputsSeen = Sha256Of(firmware) + " 300000 " + Sha256Of(extra) + " " +
                                 std::to_string(std::filesystem::file_size(extra)) +
                                 " 3 True True True\n";
  EXPECT_EQ("a.img done None 67108864 " + inputsSeen + "b.img done None 100663296 " + inputsSeen +
                "c.img done None 136314880 " + inputsSeen,
            records.output);
}

// Two names of one card would have two runs write it at once: one line, nothing written,
// nothing created.
TEST_F(EndToEndSeveralCards, ACardNamedTwiceIsRefusedBeforeAnythingIsWritten) {
  ASSERT_EQ(0, RunTool("truncate -s 64M " + Path("a.img")).status);
  std::filesystem::create_symlink(Path("a.img"), Path("link.img"));
  // Links to the image file -size is to make: absolute, relative, from another folder, and a
  // chain of them; none of them leads to anything yet.
  std::filesystem::create_symlink(Path("new.img"), Path("newlink"));
  std::filesystem::create_symlink("new.img", Path("relative"));
  std::filesystem::create_directory(Path("sub"));
  std::filesystem::create_symlink("../new.img", Path("sub/up"));
  std::filesystem::create_symlink("sub/up", Path("chain"));
  const struct {
    std::vector<std::string> cards;
    std::string line;
  } cases[] = {
      {{"a.img", "b.img", "a.img"}, "a.img and a.img are the same card"},
      {{"a.img", "./a.img"}, "a.img and ./a.img are the same card"},
      {{"link.img", "b.img", Path("a.img")},
       "link.img and " + Path("a.img") + " are the same card"},
      {{"new.img", "./new.img"}, "new.img and ./new.img are the same card"},
      {{"new.img", "newlink"}, "new.img and newlink are the same card"},
      {{"relative", "b.img", "new.img"}, "relative and new.img are the same card"},
      {{"sub/up", "newlink"}, "sub/up and newlink are the same card"},
      {{"chain", Path("new.img")}, "chain and " + Path("new.img") + " are the same card"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> options = {"-a", "-f", firmware, "-size", "64M", "-cards"};
    options.insert(options.end(), c.cards.begin(), c.cards.end());
    const CommandResult run = RunIn(dir_.Path().string(), options);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("Exception found: " + c.line + ": name each card once\n", run.output);
    EXPECT_EQ(0u, e2e::DataExtents(Path("a.img")).size());  // still all holes: never written
    EXPECT_FALSE(std::filesystem::exists(Path("b.img")));
    EXPECT_FALSE(std::filesystem::exists(Path("new.img")));
  }
}

// -size names image files only: a block device among several cards is refused, with the line a
// single card gets, before any card is opened, created or written.
TEST_F(EndToEndSeveralCards, SizeWithABlockDeviceAmongTheCardsIsRefusedBeforeAnyCard) {
  if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string card = Path("card.img");
  ASSERT_EQ(0, RunTool("truncate -s 64M " + ShellQuote(card)).status);
  ASSERT_EQ(0, RunTool("truncate -s 64M " + Path("a.img")).status);
  LoopDevice loop(card);
  const std::string refused =
      "Exception found: -size applies to image files, not to the block device " + loop.Path() +
      "\n";
  const std::vector<std::vector<std::string>> namings = {
      {"a.img", loop.Path()},
      {"new.img", loop.Path()},
      {loop.Path(), "new.img"},
  };
  for (const std::vector<std::string>& cards : namings) {
    SCOPED_TRACE(cards.front() + " " + cards.back());
    for (const char* mode : {"-a", "-plan"}) {
      std::vector<std::string> options = {mode, "-f", firmware, "-size", "64M", "-cards"};
      options.insert(options.end(), cards.begin(), cards.end());
      const CommandResult run = RunIn(dir_.Path().string(), options);
      EXPECT_EQ(1, run.status);
      EXPECT_EQ(refused, run.output);
      EXPECT_FALSE(std::filesystem::exists(Path("new.img")));
      EXPECT_EQ(0u, e2e::DataExtents(Path("a.img")).size());
      EXPECT_EQ(0u, e2e::DataExtents(card).size());
    }
  }
  // Without -size the same two cards are prepared.
  const CommandResult both =
      RunIn(dir_.Path().string(), {"-a", "-f", firmware, "-cards", "a.img", loop.Path()});
  EXPECT_EQ(0, both.status) << both.output;
  EXPECT_TRUE(EndsWith(both.output, "2 cards: 2 done, 0 failed\n")) << both.output;
}

// -plan and -i take several cards too: one report after the other, each line prefixed, and
// nothing written or created.
TEST_F(EndToEndSeveralCards, ReportsComeOneAfterTheOther) {
  ASSERT_EQ(0, RunTool("truncate -s 64M " + Path("a.img")).status);
  const CommandResult alone = RunIn(dir_.Path().string(), {"-plan", "-f", firmware, "-d", "a.img"});
  ASSERT_EQ(0, alone.status) << alone.output;
  const CommandResult run = RunIn(dir_.Path().string(), {"-plan", "-f", firmware, "-size", "64M",
                                                         "-cards", "a.img", "new.img"});
  ASSERT_EQ(0, run.status) << run.output;
  std::string expected;
  std::istringstream lines(alone.output);
  for (std::string line; std::getline(lines, line);) {
    expected += "a.img: " + line + "\n";
  }
  EXPECT_EQ(0u, run.output.find(expected)) << run.output;  // the first card's report first, whole
  EXPECT_NE(std::string::npos, run.output.find("\nnew.img: drive = new.img\n"));
  EXPECT_TRUE(EndsWith(run.output, "2 cards: 2 done, 0 failed\n")) << run.output;
  EXPECT_FALSE(std::filesystem::exists(Path("new.img")));
}

class EndToEndSeveralSimulatedCards : public EndToEndSeveralCards {
 protected:
  void SetUp() override {
    EndToEndSeveralCards::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (const std::string reason = SimulatedCard::Unavailable(); !reason.empty()) {
      GTEST_SKIP() << "no simulated card: " << reason;
    }
  }

  static SimulatedCardOptions Card(uint64_t writeRate = 0) {
    SimulatedCardOptions options;
    options.capacity = 64 * kMiB;
    options.writeRate = writeRate;
    return options;
  }
};

// A card with a bad range fails with its own line; the others are done and hold the bytes a
// run on them alone gives (an image file of their size).
TEST_F(EndToEndSeveralSimulatedCards, OneFailingCardHoldsNoOtherBack) {
  const std::string image = Path("card.img");
  ASSERT_EQ(0, RunTool("truncate -s 64M " + image).status);
  ASSERT_EQ(0, e2e::RunCardPrep({"-a", "-f", firmware, "-e", extra, "-d", image}).status);
  SimulatedCard first(Card());
  SimulatedCardOptions faulty = Card();
  faulty.badRanges = {{32 * kMiB, kMiB}};  // inside the first FAT partition
  SimulatedCard second(faulty);
  SimulatedCard third(Card());
  const CommandResult run = e2e::RunCardPrep({"-a", "-f", firmware, "-e", extra, "-cards",
                                              first.Device(), second.Device(), third.Device()});
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.output.find("\n" + second.Device() + ": Exception found: "))
      << run.output;
  EXPECT_NE(std::string::npos, run.output.find(first.Device() + ": done!"));
  EXPECT_NE(std::string::npos, run.output.find(third.Device() + ": done!"));
  EXPECT_TRUE(EndsWith(run.output, "3 cards: 2 done, 1 failed\n")) << run.output;
  for (const SimulatedCard* card : {&first, &third}) {
    EXPECT_EQ(0, RunTool("cmp " + image + " " + ShellQuote(card->BackingFile())).status);
  }
}

// Ctrl-C stops every card as it stops one, each with its line.
TEST_F(EndToEndSeveralSimulatedCards, CtrlCStopsEveryCard) {
  const std::string big = e2e::MakeExt3(Path("big.ext3"), 24, "big\n");
  SimulatedCard first(Card(4 * kMiB));
  SimulatedCard second(Card(4 * kMiB));
  BackgroundRun run({"-a", "-f", firmware, "-e", big, "-cards", first.Device(), second.Device()},
                    Path("out.txt"));
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(BackgroundRun::WaitForWrites(first, 8 * kMiB, std::chrono::seconds(60)));
  ASSERT_TRUE(BackgroundRun::WaitForWrites(second, 8 * kMiB, std::chrono::seconds(60)));
  run.Signal(SIGINT);
  EXPECT_EQ(1, run.Wait());
  const std::string output = run.Output();
  for (const SimulatedCard* card : {&first, &second}) {
    EXPECT_NE(std::string::npos,
              output.find(card->Device() +
                          ": Exception found: interrupted while writing: the card is incomplete "
                          "and must be prepared again\n"))
        << output;
  }
  EXPECT_TRUE(EndsWith(output, "2 cards: 0 done, 2 failed\n")) << output;
}

}  // namespace
