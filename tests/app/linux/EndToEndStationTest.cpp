// The unattended station (-station) with the built program running in the background, its
// slots driven as a person at the bench drives them: a card reader without a medium is a loop
// device over an empty file (a card put in: the file grown to a card's size and the loop
// device told so; taken out: shrunk to nothing again), and a slot named by a link in a scratch
// folder is a node that appears (the link made to a loop device) and goes (removed), led to
// another device at the next card. Every wait is for a line the program prints.

#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BackgroundRun.h"
#include "EndToEndFixture.h"
#include "LoopDevice.h"
#include "SimulatedCard.h"

namespace {

constexpr uint64_t kMiB = 0x100000;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

// A card reader without a medium: a loop device over an empty file, which the kernel shows as
// a disk of size 0. Putting a card in gives the file a card's size and tells the loop device
// (losetup -c), as a reader learns of a new medium; the card's bytes are the file's.
class CardReader {
 public:
  explicit CardReader(const std::string& file) : file_(file) {
    RunTool(": > " + ShellQuote(file_));
    // losetup's warning on a file this small goes with its output; the node is its last line.
    CommandResult attached = RunTool("losetup -f --show --direct-io=off " + ShellQuote(file_));
    while (!attached.output.empty() && attached.output.back() == '\n') {
      attached.output.pop_back();
    }
    attached.output.erase(0, attached.output.rfind('\n') + 1);
    if (attached.status != 0 || attached.output.rfind("/dev/loop", 0) != 0) {
      throw std::runtime_error("losetup could not attach " + file_ + ": " + attached.output);
    }
    node_ = attached.output;
  }
  CardReader(const CardReader&) = delete;
  CardReader& operator=(const CardReader&) = delete;
  ~CardReader() {
    RunTool("partx -d " + ShellQuote(node_));
    RunTool("losetup -d " + ShellQuote(node_));
  }

  const std::string& Node() const { return node_; }
  const std::string& Card() const { return file_; }
  bool PutIn(uint64_t bytes) const { return Resize(std::to_string(bytes)); }
  bool TakeOut() const { return Resize("0"); }

 private:
  bool Resize(const std::string& bytes) const {
    return RunTool("truncate -s " + bytes + " " + ShellQuote(file_) + " && losetup -c " +
                   ShellQuote(node_))
               .status == 0;
  }

  std::string file_;
  std::string node_;
};

class EndToEndStation : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
      GTEST_SKIP() << why;
    }
    firmware = Firmware("fw.sb", 300000);
    extra = e2e::MakeExt3(Path("root.ext3"), 4, "extra partition\n");
  }

  // Waits until the station's output holds `line` (a whole line) `times` times; false when it
  // ended first or a minute passed.
  static bool WaitForLine(const BackgroundRun& run, const std::string& line,
                          std::size_t times = 1) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      const std::string output = "\n" + run.Output();
      if (Count(output, "\n" + line + "\n") >= times) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The card holds what the run writes: its table, a FAT partition fsck.fat passes, the extra
  // image's file system.
  static void ExpectPrepared(const std::string& card, bool withExtra = true) {
    const std::vector<e2e::TableEntry> table = e2e::ReadTable(card);
    ASSERT_GE(table.size(), withExtra ? 3u : 2u) << card;
    EXPECT_EQ("", e2e::CheckFatVolume(card, table[0].start, table[0].size, "WinCE_1")) << card;
    if (withExtra) {
      EXPECT_EQ("", e2e::CheckExt3(card, table[2].start, table[2].size)) << card;
    }
  }

  std::string firmware;
  std::string extra;
};

// A reader's medium and a node that appears are each prepared once, a card left in is not
// prepared again while another slot takes a card, a link led to another device is followed,
// and -count ends the station with the summary and a record per card. Each card holds the
// bytes a -d run gives a card of its size.
TEST_F(EndToEndStation, EachCardPutInIsPreparedOnceUntilTheCount) {
  CardReader reader(Path("reader.img"));
  ASSERT_EQ(0, RunTool("truncate -s 64M " + Path("b.img") + " " + Path("c.img")).status);
  LoopDevice second(Path("b.img"));
  LoopDevice third(Path("c.img"));
  const std::string link = Path("slot");  // not there yet
  BackgroundRun run({"-a", "-f", firmware, "-e", extra, "-station", reader.Node(), link, "-count",
                     "3", "-log", Path("cards.log")},
                    Path("out.txt"));
  ASSERT_TRUE(run.Started());

  ASSERT_TRUE(reader.PutIn(64 * kMiB));
  ASSERT_TRUE(WaitForLine(run, reader.Node() + ": done: take the card out")) << run.Output();
  ASSERT_EQ(0, RunTool("ln -s " + second.Path() + " " + ShellQuote(link)).status);
  ASSERT_TRUE(WaitForLine(run, link + ": done: take the card out")) << run.Output();
  // The reader's card has stayed in all along; now it is taken out, and the link leads to
  // another device.
  ASSERT_TRUE(reader.TakeOut());
  ASSERT_TRUE(WaitForLine(run, reader.Node() + ": card out")) << run.Output();
  ASSERT_EQ(0, RunTool("rm " + ShellQuote(link)).status);
  ASSERT_TRUE(WaitForLine(run, link + ": card out")) << run.Output();
  ASSERT_EQ(0, RunTool("ln -s " + third.Path() + " " + ShellQuote(link)).status);
  EXPECT_EQ(0, run.Wait());

  const std::string output = run.Output();
  EXPECT_TRUE(EndsWith(output, "3 cards: 3 done, 0 failed\n")) << output;
  EXPECT_EQ(3u, Count(output, ": card in: "));
  const std::size_t first = output.find(reader.Node() + ": card in: " + reader.Node() + "\n");
  const std::size_t middle = output.find(link + ": card in: " + second.Path() + "\n");
  const std::size_t last = output.find(link + ": card in: " + third.Path() + "\n");
  EXPECT_LT(first, middle) << output;
  EXPECT_LT(middle, last) << output;
  EXPECT_NE(std::string::npos, last) << output;
  EXPECT_NE(std::string::npos, output.find(link + ": drive = " + third.Path() + "\n"));

  // The reader's card was taken out (shrunk); the others hold what a -d run leaves.
  ASSERT_EQ(0, RunTool("truncate -s 64M " + Path("alone.img")).status);
  ASSERT_EQ(0,
            e2e::RunCardPrep({"-a", "-f", firmware, "-e", extra, "-d", Path("alone.img")}).status);
  for (const char* card : {"b.img", "c.img"}) {
    SCOPED_TRACE(card);
    ExpectPrepared(Path(card));
    EXPECT_EQ(0, RunTool("cmp " + Path(card) + " " + Path("alone.img")).status);
  }
  const std::string log = RunTool("cat " + Path("cards.log")).output;
  EXPECT_EQ(3u, Count(log, "\"result\": \"done\""));
  EXPECT_EQ(1u, Count(log, "\"device\": \"" + third.Path() + "\""));
}

// Cards of a station take the rows of -card-values as cards of a run do: each card put in gets
// the next row's file, the journal records it, and a card put in once no row is left fails on
// its slot with the line that says so, nothing written to it.
TEST_F(EndToEndStation, EachCardTakesTheNextRowOfTheCardValues) {
  CardReader reader(Path("reader.img"));
  ASSERT_EQ(0, RunTool("printf 'unit\\nA-1\\nA-2\\n' > " + Path("units.csv") +
                       " && printf 'unit={unit}\\n' > " + Path("unit.txt"))
                   .status);
  BackgroundRun run({"-a", "-f", firmware, "-station", reader.Node(), "-card-values",
                     Path("units.csv"), "-put-template", Path("unit.txt")},
                    Path("out.txt"));
  ASSERT_TRUE(run.Started());
  const std::string slot = reader.Node() + ": ";
  std::vector<std::string> units;
  for (std::size_t card = 1; card <= 3; ++card) {
    ASSERT_TRUE(reader.PutIn(64 * kMiB));
    if (card == 3) {
      ASSERT_TRUE(WaitForLine(run, slot + "failed: no row of " + Path("units.csv") +
                                       " is left (every one is taken in " + Path("units.csv") +
                                       ".used): nothing was written: take the card out"))
          << run.Output();
      EXPECT_EQ(0u, e2e::DataExtents(reader.Card()).size()) << "a card without a row is blank";
    } else {
      ASSERT_TRUE(WaitForLine(run, slot + "done: take the card out", card)) << run.Output();
      const std::vector<e2e::TableEntry> table = e2e::ReadTable(reader.Card());
      ASSERT_FALSE(table.empty());
      units.push_back(RunTool("MTOOLS_SKIP_CHECK=1 mtype -i " +
                              e2e::MtoolsVolume(reader.Card(), table[0].start) + " ::unit.txt")
                          .output);
    }
    ASSERT_TRUE(reader.TakeOut());
    ASSERT_TRUE(WaitForLine(run, slot + "card out", card)) << run.Output();
  }
  run.Signal(SIGTERM);
  EXPECT_EQ(1, run.Wait());
  EXPECT_EQ((std::vector<std::string>{"unit=A-1\n", "unit=A-2\n"}), units);
  const std::string journal = RunTool("cat " + Path("units.csv.used")).output;
  EXPECT_EQ(2u, Count(journal, "\tdone\n")) << journal;
  EXPECT_TRUE(EndsWith(run.Output(), "3 cards: 2 done, 1 failed\n")) << run.Output();
}

// With -json every event is one JSON line: each card's story from card-in to its end, in its
// slot. A write-protected card fails its own run (and waits to be taken out) while the card in
// the other slot is done; the station's status then says not every card was done.
TEST_F(EndToEndStation, JsonEventsTellEachCardsStory) {
  if (!HaveTool("python3")) {
    GTEST_SKIP() << "python3 is not installed; the events cannot be read back";
  }
  ASSERT_EQ(0, RunTool("truncate -s 64M " + Path("good.img") + " " + Path("locked.img")).status);
  LoopDevice good(Path("good.img"));
  LoopDevice locked(Path("locked.img"), LoopDevice::Access::kReadOnly);
  BackgroundRun run({"-a", "-f", firmware, "-station", good.Path(), locked.Path(), "-json"},
                    Path("events.txt"));
  ASSERT_TRUE(run.Started());
  const auto told = [&](const std::string& part) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (run.Output().find(part) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  };
  ASSERT_TRUE(told("\"event\": \"done\"")) << run.Output();
  ASSERT_TRUE(told("\"event\": \"failed\"")) << run.Output();
  run.Signal(SIGTERM);
  EXPECT_EQ(1, run.Wait());
  const std::string script =
      "import json, sys\n"
      "for line in open(sys.argv[1]):\n"
      "    e = json.loads(line)\n"
      "    assert set(e) == {'slot', 'event', 'device', 'serial', 'result', 'message', 'time'}\n"
      "    if e['event'] != 'line':\n"
      "        print(e['slot'], e['event'], e['device'], e['result'], e['message'])\n";
  ASSERT_EQ(0, RunTool("printf '%s' " + ShellQuote(script) + " > " + Path("read.py")).status);
  const CommandResult read = RunTool("python3 " + Path("read.py") + " " + Path("events.txt"));
  ASSERT_EQ(0, read.status) << read.output << run.Output();
  const std::string events = "\n" + read.output;
  for (const LoopDevice* slot : {&good, &locked}) {
    EXPECT_NE(std::string::npos,
              events.find("\n" + slot->Path() + " card-in " + slot->Path() + " None None\n"))
        << events;
  }
  EXPECT_NE(std::string::npos,
            events.find("\n" + good.Path() + " done " + good.Path() + " done None\n"))
      << events;
  EXPECT_NE(std::string::npos,
            events.find("\n" + locked.Path() + " failed " + locked.Path() + " failed "))
      << events;
  EXPECT_TRUE(EndsWith(events, "\nNone summary None failed 2 cards: 1 done, 1 failed\n")) << events;
  // The run's lines are events of their slot too.
  EXPECT_NE(std::string::npos,
            run.Output().find("\"event\": \"line\", \"device\": \"" + good.Path() +
                              "\", \"serial\": null, \"result\": null, \"message\": \"done!\","))
      << run.Output();
  ExpectPrepared(Path("good.img"), false);
  EXPECT_EQ(0u, e2e::DataExtents(Path("locked.img")).size());
}

// What makes no station is refused with one line before any slot is watched: a bad input file,
// a slot that is a file, options that name cards or make reports.
TEST_F(EndToEndStation, WhatMakesNoStationIsRefusedAtOnce) {
  CardReader reader(Path("reader.img"));
  ASSERT_EQ(0, RunTool("truncate -s 64M " + Path("card.img")).status);
  ASSERT_EQ(0, RunTool("printf 'unit\\nA-1\\n' > " + Path("units.csv") +
                       " && printf '{serial}' > " + Path("unit.txt"))
                   .status);
  struct Case {
    std::vector<std::string> options;
    std::string line;
  };
  const std::string slot = reader.Node();
  const std::vector<Case> cases = {
      {{"-f", Path("missing.sb"), "-station", slot}, ""},
      {{"-f", firmware, "-e", Path("missing.ext3"), "-station", slot}, ""},
      {{"-a", "-f", firmware, "-put", Path("missing.txt"), "-station", slot},
       Path("missing.txt") + ": No such file or directory"},
      {{"-a", "-f", firmware, "-card-values", Path("units.csv"), "-put-template", Path("unit.txt"),
        "-station", slot},
       Path("unit.txt") + ": {serial} is neither a column of " + Path("units.csv") +
           " nor a built-in name"},
      {{"-f", firmware, "-station", Path("card.img")},
       Path("card.img") +
           " is not a card slot: -station watches devices (or the links to them), not files"},
      {{"-f", firmware, "-station"}, "-station needs at least one slot"},
      {{"-f", firmware, "-station", slot, "-d", Path("card.img")},
       "-station cannot be combined with -d: the station prepares each card put into its slots"},
      {{"-f", firmware, "-station", slot, "-cards", Path("card.img")},
       "-station cannot be combined with -cards: the station prepares each card put into its "
       "slots"},
      {{"-f", firmware, "-station", slot, "-i"},
       "-station cannot be combined with -i: the station prepares each card put into its slots"},
      {{"-f", firmware, "-station", slot, "-plan"},
       "-station cannot be combined with -plan: the station prepares each card put into its "
       "slots"},
      {{"-f", firmware, "-station", slot, "-verify"},
       "-station cannot be combined with -verify: the station prepares each card put into its "
       "slots"},
      {{"-f", firmware, "-station", slot, "-count", "0"},
       "invalid count, -count needs a whole number above 0"},
      {{"-f", firmware, "-count", "2", "-d", Path("card.img")}, "-count needs -station"},
      {{"-f", firmware, "-station", slot, slot},
       slot + " and " + slot + " are the same card: name each card once"},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.options[refused.options.size() - 1]);
    const CommandResult run = e2e::RunCardPrep(refused.options);
    EXPECT_EQ(1, run.status) << run.output;
    if (!refused.line.empty()) {
      EXPECT_EQ("Exception found: " + refused.line + "\n", run.output);
    } else {
      // The line a run on a card would end with; no slot was looked at.
      EXPECT_EQ(1u, Count(run.output, "Exception found: ")) << run.output;
      EXPECT_EQ(std::string::npos, run.output.find(slot + ": ")) << run.output;
    }
  }
  EXPECT_EQ(0u, e2e::DataExtents(Path("card.img")).size());
}

class EndToEndStationSimulated : public EndToEndStation {
 protected:
  void SetUp() override {
    EndToEndStation::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (const std::string reason = SimulatedCard::Unavailable(); !reason.empty()) {
      GTEST_SKIP() << "no simulated card: " << reason;
    }
  }
};

// SIGTERM while a card is written stops the taking of cards and lets it finish; a second one
// interrupts it as Ctrl-C does a run.
TEST_F(EndToEndStationSimulated, ASignalLetsTheRunningCardFinishASecondInterruptsIt) {
  const std::string big = e2e::MakeExt3(Path("big.ext3"), 16, "big\n");
  for (const bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "two signals" : "one signal");
    SimulatedCardOptions options;
    options.capacity = 64 * kMiB;
    options.writeRate = 8 * kMiB;
    SimulatedCard card(options);
    BackgroundRun run({"-a", "-f", firmware, "-e", big, "-station", card.Device()},
                      Path(twice ? "twice.txt" : "once.txt"));
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(BackgroundRun::WaitForWrites(card, 2 * kMiB, std::chrono::seconds(60)));
    run.Signal(SIGTERM);
    ASSERT_TRUE(WaitForLine(
        run, "stopping: waiting for 1 cards to finish (a second signal interrupts them)"))
        << run.Output();
    if (twice) {
      run.Signal(SIGTERM);
      EXPECT_EQ(1, run.Wait());
      const std::string output = run.Output();
      EXPECT_NE(
          std::string::npos,
          output.find(card.Device() + ": Exception found: interrupted while writing: the card is "
                                      "incomplete and must be prepared again\n"))
          << output;
      EXPECT_TRUE(EndsWith(output, "1 cards: 0 done, 1 failed\n")) << output;
    } else {
      EXPECT_EQ(0, run.Wait());
      const std::string output = run.Output();
      EXPECT_NE(std::string::npos, output.find(card.Device() + ": done: take the card out\n"))
          << output;
      EXPECT_TRUE(EndsWith(output, "1 cards: 1 done, 0 failed\n")) << output;
    }
  }
}

}  // namespace
