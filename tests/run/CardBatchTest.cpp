#include "CardBatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KtCardOpener.h"
#include "KtInterruption.h"
#include "RecordingObserver.h"
#include "TempDir.h"

namespace {

constexpr uint64_t kCardBytes = 32ull << 20;

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A folder with a firmware file and blank card image files of 32 MiB.
class CardBatchTest : public testing::Test {
 protected:
  CardBatchTest() {
    std::vector<uint8_t> firmware(70000);
    for (std::size_t i = 0; i < firmware.size(); ++i) {
      firmware[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    firmwarePath_ = dir_.WriteFile("fw.bin", firmware);
  }
  ~CardBatchTest() override { kt::interruption::Clear(); }

  // A blank image file of the card's size.
  std::string Card(const std::string& name) const {
    const std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, kCardBytes);
    return path;
  }

  RunRequest Request(std::vector<std::string> cards, bool keepRecords = false) const {
    RunRequest request;
    request.options.firmwarePath = firmwarePath_;
    if (keepRecords) {
      request.options.logPath = dir_.File("cards.log");  // never opened by the run itself
    }
    for (std::string& card : cards) {
      request.cards.emplace_back(std::move(card));
    }
    return request;
  }

  static int Run(const RunRequest& request, RecordingObserver& observer) {
    KtCardOpener opener;
    return CardBatch(request, opener, observer).Run();
  }

  TempDir dir_;
  std::string firmwarePath_;
};

// The events of a card that could not be opened: the line it failed with, then its record
// with that line (the reason is the platform's own words).
void ExpectNotOpened(const std::vector<std::string>& events, const std::string& path) {
  ASSERT_EQ(2u, events.size());
  const std::string failed = "failed cannot open " + path + ": ";
  EXPECT_EQ(0u, events[0].rfind(failed, 0)) << events[0];
  const std::string tail = "; -size creates a new image file";
  EXPECT_EQ(events[0].size() - tail.size(), events[0].rfind(tail)) << events[0];
  EXPECT_EQ("record " + events[0], events[1]);
}

// What a card's run that prepares it tells, from the drive to its end.
std::vector<std::string> PreparedEvents(const std::string& card) {
  return {card + " 65536", "firmware 137", "start 1", "phase 0",
          "phase 1",       "phase 3",      "phase 2", "done"};
}

TEST_F(CardBatchTest, SeveralCardsAreEachPreparedAsOneCardAloneIs) {
  const std::string alone = Card("alone.img");
  RecordingObserver single(1);
  ASSERT_EQ(0, Run(Request({alone}), single));
  EXPECT_EQ(PreparedEvents(alone), single.events[0]);
  EXPECT_EQ(std::vector<std::string>{"1 of 1"}, single.finished);

  const std::vector<std::string> cards = {Card("a.img"), Card("b.img"), Card("c.img")};
  RecordingObserver batch(cards.size());
  ASSERT_EQ(0, Run(Request(cards), batch));
  EXPECT_EQ(std::vector<std::string>{"3 of 3"}, batch.finished);
  for (std::size_t card = 0; card < cards.size(); ++card) {
    SCOPED_TRACE(cards[card]);
    EXPECT_EQ(PreparedEvents(cards[card]), batch.events[card]);
    EXPECT_EQ(single.output[0]->text, batch.output[card]->text);
    EXPECT_TRUE(Contents(cards[card]) == Contents(alone)) << "the card's bytes differ";
  }
  EXPECT_TRUE(batch.records.empty()) << "no records without -log";
}

// A card that cannot be opened fails with its line and holds no other back; the run is not
// done, and every card's record says how it ended.
TEST_F(CardBatchTest, AFailingCardAmongOthersEndsAloneAndTheRunFails) {
  const std::string missing = dir_.File("missing.img");
  const std::vector<std::string> cards = {Card("a.img"), missing, Card("c.img")};
  RecordingObserver observer(cards.size());
  EXPECT_EQ(1, Run(Request(cards, true), observer));
  EXPECT_EQ(std::vector<std::string>{"2 of 3"}, observer.finished);
  ExpectNotOpened(observer.events[1], missing);
  for (const std::size_t card : {0u, 2u}) {
    std::vector<std::string> expected = PreparedEvents(cards[card]);
    expected.push_back("record done");
    EXPECT_EQ(expected, observer.events[card]);
  }
  ASSERT_EQ(3u, observer.records.size());
  for (const CardRecord& record : observer.records) {
    ASSERT_TRUE(record.firmware.has_value());
    EXPECT_EQ(firmwarePath_, record.firmware->path);
    if (record.done) {
      EXPECT_EQ(70000u, record.firmware->bytes);
      EXPECT_TRUE(record.firmware->sha256.has_value());
    }
    EXPECT_EQ(record.device == missing ? 0u : kCardBytes, record.bytes);
    EXPECT_EQ(record.device != missing, record.done);
  }
}

// A record that cannot be kept fails a card that was done, with a line of its own, but never
// replaces the line a failed card ended with: the same for one card and for a card of several.
TEST_F(CardBatchTest, ARecordThatCannotBeKeptFailsADoneCardButHidesNoFailure) {
  const std::string missing = dir_.File("missing.img");
  for (const std::size_t cards : {1u, 2u}) {
    SCOPED_TRACE(cards);
    for (const bool cardFails : {false, true}) {
      SCOPED_TRACE(cardFails);
      std::vector<std::string> names = {cardFails ? missing : Card("a.img")};
      if (cards == 2) {
        names.push_back(Card("b.img"));
      }
      RecordingObserver observer(names.size());
      observer.recordFailure = "cannot write the log file cards.log: No space left on device";
      EXPECT_EQ(1, Run(Request(names, true), observer));
      if (cardFails) {
        ExpectNotOpened(observer.events[0], missing);
      } else {
        std::vector<std::string> expected = PreparedEvents(names[0]);
        expected.push_back("record done");
        expected.push_back("failed " + observer.recordFailure);
        EXPECT_EQ(expected, observer.events[0]);
      }
      EXPECT_EQ(std::vector<std::string>{"0 of " + std::to_string(cards)}, observer.finished);
    }
  }
}

// Ctrl-C before the first write: every card ends with its line and writes nothing.
TEST_F(CardBatchTest, AnInterruptionStopsEveryCardBeforeItWrites) {
  const std::vector<std::string> cards = {Card("a.img"), Card("b.img")};
  kt::interruption::Request();
  RecordingObserver observer(cards.size());
  EXPECT_EQ(1, Run(Request(cards, true), observer));
  EXPECT_EQ(std::vector<std::string>{"0 of 2"}, observer.finished);
  for (std::size_t card = 0; card < cards.size(); ++card) {
    SCOPED_TRACE(cards[card]);
    ASSERT_GE(observer.events[card].size(), 2u);
    EXPECT_EQ("failed interrupted before the first write: nothing was written to the card",
              observer.events[card][observer.events[card].size() - 2]);
    EXPECT_EQ(std::string(kCardBytes, '\0'), Contents(cards[card]));
  }
}

// Ctrl-C in the middle of a card's write ends it with the line that says it is incomplete.
TEST_F(CardBatchTest, AnInterruptionWhileWritingEndsTheCardIncomplete) {
  const std::string card = Card("a.img");
  RecordingObserver observer(1);
  observer.onPhase = [](std::size_t, int phase) {
    if (phase == 3) {
      kt::interruption::Request();
    }
  };
  EXPECT_EQ(1, Run(Request({card}, true), observer));
  ASSERT_FALSE(observer.events[0].empty());
  EXPECT_EQ(
      "record failed interrupted while writing: the card is incomplete and must be prepared "
      "again",
      observer.events[0].back());
  ASSERT_EQ(1u, observer.records.size());
  EXPECT_GT(observer.records[0].bytesWritten, 0u);
}

// A report (-i) and a dry run (-plan) of several cards, one card after the other.
TEST_F(CardBatchTest, ReportsOfSeveralCardsTellWhatEachHolds) {
  const std::string prepared = Card("prepared.img");
  RecordingObserver first(1);
  ASSERT_EQ(0, Run(Request({prepared}), first));
  const std::vector<std::string> cards = {prepared, Card("blank.img")};
  struct Case {
    RunMode mode;
    std::vector<std::string> last;  // each card's last event
  };
  const Case cases[] = {
      {RunMode::kReport, {"info valid", "info none"}},
      {RunMode::kPlan, {"plan in-place update", "plan full layout"}},
  };
  for (const Case& c : cases) {
    RunRequest request = Request(cards);
    request.options.mode = c.mode;
    RecordingObserver observer(cards.size());
    EXPECT_EQ(0, Run(request, observer));
    for (std::size_t card = 0; card < cards.size(); ++card) {
      ASSERT_FALSE(observer.events[card].empty());
      EXPECT_EQ(c.last[card], observer.events[card].back());
    }
  }
}

// -verify: a card that matches is done, one that differs is not, and neither is written.
TEST_F(CardBatchTest, VerifiedCardThatDiffersIsNotDone) {
  const std::string prepared = Card("prepared.img");
  RecordingObserver first(1);
  ASSERT_EQ(0, Run(Request({prepared}), first));
  const std::string blank = Card("blank.img");
  const std::string preparedBytes = Contents(prepared);
  const std::string blankBytes = Contents(blank);

  RunRequest request = Request({prepared, blank});
  request.options.mode = RunMode::kVerify;
  request.options.engine.alwaysFormat = true;  // both planned as a full layout
  RecordingObserver observer(2);
  EXPECT_EQ(1, Run(request, observer));
  EXPECT_EQ("verdict 0 of 6", observer.events[0].back());
  EXPECT_EQ("verdict 5 of 6", observer.events[1].back());  // its reserved blocks are zero
  EXPECT_EQ("the LDT block differs at 1", observer.events[1][2]);
  EXPECT_EQ(std::vector<std::string>{"1 of 2"}, observer.finished);
  EXPECT_EQ(preparedBytes, Contents(prepared));
  EXPECT_EQ(blankBytes, Contents(blank));
}

}  // namespace
