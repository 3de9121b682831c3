#include "Station.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KtCardOpener.h"
#include "KtInterruption.h"
#include "RecordingObserver.h"
#include "RecordingSink.h"
#include "TempDir.h"

namespace {

using std::chrono::milliseconds;
constexpr uint64_t kCardBytes = 32ull << 20;

// Time that passes only when the station waits: each wait a poll interval later, and a
// millisecond of real time so that the cards' threads go on meanwhile.
class SteppedClock final : public StationClock {
 public:
  TimePoint Now() override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  void Wait(Duration duration) override {
    std::this_thread::sleep_for(milliseconds(1));
    const std::lock_guard<std::mutex> lock(mutex_);
    now_ += duration;
  }
  milliseconds Elapsed() { return std::chrono::duration_cast<milliseconds>(Now() - TimePoint()); }

 private:
  std::mutex mutex_;
  TimePoint now_{};
};

// The slots as a test scripts them: what slot `slot` holds at the clock's time.
class ScriptedProbe final : public SlotProbe {
 public:
  using Script = std::function<KtSlotMedium(std::size_t slot, milliseconds at)>;
  ScriptedProbe(SteppedClock& clock, std::vector<KtCardName> slots, Script script)
      : clock_(clock), slots_(std::move(slots)), script_(std::move(script)) {}

  KtSlotMedium Probe(const KtCardName& slot) override {
    ++looks;
    for (std::size_t index = 0; index < slots_.size(); ++index) {
      if (slots_[index] == slot) {
        return script_(index, clock_.Elapsed());
      }
    }
    return {};
  }
  std::size_t looks = 0;

 private:
  SteppedClock& clock_;
  std::vector<KtCardName> slots_;
  Script script_;
};

// The run's events card by card (RecordingObserver), and the station's own in order, each
// with the clock's time where it matters.
class StationRecorder final : public StationObserver {
 public:
  StationRecorder(SteppedClock& clock, std::size_t cards) : clock_(clock), run(cards) {}

  KtOutputSink& StationOutput() override { return stationOutput; }
  void Empty(std::size_t slot, const KtSlotMedium& medium) override {
    Keep("empty " + std::to_string(slot) +
         (medium.state == KtSlotMedium::State::kNoMedium ? " no medium" : " absent"));
  }
  void CardIn(std::size_t slot, std::size_t card, const KtSlotMedium& medium) override {
    takenAt.push_back(clock_.Elapsed());
    Keep("in " + std::to_string(slot) + " card " + std::to_string(card) + " " + medium.node);
  }
  void CardEnded(std::size_t slot, std::size_t card, bool done) override {
    if (card == 0) {
      firstEndedAt = clock_.Elapsed().count();
    }
    Keep("ended " + std::to_string(slot) + " card " + std::to_string(card) +
         (done ? " done" : " failed"));
  }
  void CardOut(std::size_t slot) override { Keep("out " + std::to_string(slot)); }
  void Stopping(std::size_t running) override { Keep("stopping " + std::to_string(running)); }

  KtOutputSink& Output(std::size_t card) override { return run.Output(card); }
  void Drive(std::size_t card, const CardFacts& facts) override { run.Drive(card, facts); }
  void Firmware(std::size_t card, const CardFacts& facts) override { run.Firmware(card, facts); }
  void Info(std::size_t card, const CardFacts& facts) override { run.Info(card, facts); }
  void Plan(std::size_t card, const CardFacts& facts, const CardPlan& plan) override {
    run.Plan(card, facts, plan);
  }
  void Region(std::size_t card, const RegionCheck& check) override { run.Region(card, check); }
  void Verdict(std::size_t card, const CardFacts& facts, const CardPlan& plan,
               std::size_t differing, std::size_t regions) override {
    run.Verdict(card, facts, plan, differing, regions);
  }
  void NoFirmwareRoom(std::size_t card, const CardFacts& facts) override {
    run.NoFirmwareRoom(card, facts);
  }
  void Start(std::size_t card, int kind) override { run.Start(card, kind); }
  void Phase(std::size_t card, int phase) override { run.Phase(card, phase); }
  void Done(std::size_t card) override { run.Done(card); }
  void Failed(std::size_t card, std::string_view what, bool expected) override {
    run.Failed(card, what, expected);
  }
  void Record(std::size_t card, const CardRecord& record) override { run.Record(card, record); }
  void Finished(std::size_t cards, std::size_t done) override {
    Keep("finished " + std::to_string(done) + " of " + std::to_string(cards));
  }

  std::vector<std::string> Events() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  RecordingSink stationOutput;
  std::vector<milliseconds> takenAt;
  std::atomic<long long> firstEndedAt{-1};  // when card 0's run ended, in ms; -1 before

 private:
  void Keep(std::string event) {
    const std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }

  SteppedClock& clock_;
  std::mutex mutex_;
  std::vector<std::string> events_;

 public:
  RecordingObserver run;
};

KtSlotMedium CardAt(const std::string& node, const std::string& generation = "1") {
  KtSlotMedium medium;
  medium.state = KtSlotMedium::State::kCard;
  medium.node = node;
  medium.bytes = kCardBytes;
  medium.generation = generation;
  return medium;
}

KtSlotMedium NoMedium(const std::string& node) {
  KtSlotMedium medium;
  medium.state = KtSlotMedium::State::kNoMedium;
  medium.node = node;
  return medium;
}

// A folder with a firmware file and blank card image files (the cards' nodes).
class StationTest : public testing::Test {
 protected:
  StationTest() { firmwarePath_ = dir_.WriteFile("fw.bin", std::vector<uint8_t>(70000, 0x5a)); }
  ~StationTest() override {
    kt::interruption::StageStops(false);
    kt::interruption::Clear();
  }

  std::string Card(const std::string& name) const {
    const std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, kCardBytes);
    return path;
  }

  RunRequest Request(std::size_t slots) const {
    RunRequest request;
    request.options.firmwarePath = firmwarePath_;
    for (std::size_t slot = 0; slot < slots; ++slot) {
      request.cards.emplace_back("slot" + std::to_string(slot));
    }
    return request;
  }

  int Run(const RunRequest& request, std::size_t count, ScriptedProbe::Script script,
          StationRecorder& recorder) {
    ScriptedProbe probe(clock_, request.cards, std::move(script));
    KtCardOpener opener;
    const int status = Station(request, count, opener, probe, clock_, recorder).Run();
    looks_ = probe.looks;
    return status;
  }

  TempDir dir_;
  std::string firmwarePath_;
  SteppedClock clock_;
  std::size_t looks_ = 0;
};

// A card left in is prepared once; taken out and another put in, the other is prepared; the
// count stops the station. A card is taken only once it has been seen the same for half a
// second (a card still settling, seen with another size, waits again).
TEST_F(StationTest, EachCardPutInIsPreparedOnceAfterItSettles) {
  const std::string first = Card("first.img");
  const std::string second = Card("second.img");
  StationRecorder recorder(clock_, 2);
  // The first card stays in for a second after its run ended, the reader is then empty for a
  // second, and the second card is put in.
  const auto script = [&](std::size_t, milliseconds at) {
    if (at < milliseconds(400)) {
      return NoMedium("/dev/reader");
    }
    if (at < milliseconds(600)) {
      KtSlotMedium settling = CardAt(first);
      settling.bytes = 0x1000;  // the kernel still learning the medium's size
      return settling;
    }
    const long long ended = recorder.firstEndedAt;
    if (ended < 0 || at < milliseconds(ended + 1000)) {
      return CardAt(first);
    }
    if (at < milliseconds(ended + 2000)) {
      return NoMedium("/dev/reader");
    }
    return CardAt(second);
  };
  ASSERT_EQ(0, Run(Request(1), 2, script, recorder));
  EXPECT_EQ(
      (std::vector<std::string>{"empty 0 no medium", "in 0 card 0 " + first, "ended 0 card 0 done",
                                "out 0", "empty 0 no medium", "in 0 card 1 " + second,
                                "ended 0 card 1 done", "finished 2 of 2"}),
      recorder.Events());
  ASSERT_EQ(2u, recorder.takenAt.size());
  EXPECT_GE(recorder.takenAt[0], milliseconds(1100));  // seen the same from 600 ms on
  EXPECT_LE(recorder.takenAt[0], milliseconds(1100) + Station::kPollInterval);
  EXPECT_GE(recorder.takenAt[1], milliseconds(recorder.firstEndedAt + 2500));
  EXPECT_EQ("done", recorder.run.events[0].back());
  EXPECT_EQ("done", recorder.run.events[1].back());
}

// Cards in two slots run at the same time; a card that fails its run (one that cannot be
// opened) fails alone, waits to be taken out, and leaves the station's status 1. A stop
// (the first of staged signals) takes no more cards and waits for those running.
TEST_F(StationTest, AFailedCardWaitsToBeTakenOutAndAStopWaitsForTheRunningCards) {
  const std::string good = Card("good.img");
  const std::string missing = dir_.File("missing.img");
  kt::interruption::StageStops(true);
  bool stopped = false;
  const auto script = [&](std::size_t slot, milliseconds at) {
    if (at >= milliseconds(3000) && !stopped) {
      stopped = true;
      kt::interruption::Request();
    }
    return slot == 0 ? CardAt(good) : CardAt(missing);
  };
  StationRecorder recorder(clock_, 2);
  ASSERT_EQ(1, Run(Request(2), 0, script, recorder));
  const std::vector<std::string> events = recorder.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ("finished 1 of 2", events.back());
  EXPECT_EQ(1, std::count(events.begin(), events.end(), "in 0 card 0 " + good) +
                   std::count(events.begin(), events.end(), "in 0 card 1 " + good));
  EXPECT_EQ(1, std::count(events.begin(), events.end(), "in 1 card 0 " + missing) +
                   std::count(events.begin(), events.end(), "in 1 card 1 " + missing))
      << "the failed card is not taken again while it stays in";
  EXPECT_FALSE(kt::interruption::Requested()) << "a stop does not interrupt";
}

// A stop while a card writes: the station says it waits for it, and the card is done.
TEST_F(StationTest, AStopWhileACardRunsLetsItFinish) {
  const std::string card = Card("card.img");
  kt::interruption::StageStops(true);
  StationRecorder recorder(clock_, 1);
  recorder.run.onPhase = [](std::size_t, int phase) {
    if (phase == 1) {
      kt::interruption::Request();
      // The station sees the stop while this card is still running.
      std::this_thread::sleep_for(milliseconds(50));
    }
  };
  ASSERT_EQ(0,
            Run(
                Request(1), 0, [&](std::size_t, milliseconds) { return CardAt(card); }, recorder));
  EXPECT_EQ((std::vector<std::string>{"in 0 card 0 " + card, "stopping 1", "ended 0 card 0 done",
                                      "finished 1 of 1"}),
            recorder.Events());
}

// A bad input refuses the station before any slot is looked at.
TEST_F(StationTest, ABadInputRefusesTheStationBeforeAnySlotIsWatched) {
  RunRequest request = Request(1);
  request.options.firmwarePath = dir_.File("no-such-firmware.bin");
  StationRecorder recorder(clock_, 1);
  EXPECT_THROW(Run(
                   request, 1, [&](std::size_t, milliseconds) { return CardAt("x"); }, recorder),
               std::exception);
  EXPECT_EQ(0u, looks_);
  EXPECT_TRUE(recorder.Events().empty());
}

// Two slots that lead to one device never run it twice at once.
TEST_F(StationTest, TwoSlotsLeadingToOneDeviceTakeItOnce) {
  const std::string card = Card("card.img");
  StationRecorder recorder(clock_, 2);
  ASSERT_EQ(0,
            Run(
                Request(2), 1, [&](std::size_t, milliseconds) { return CardAt(card); }, recorder));
  const std::vector<std::string> events = recorder.Events();
  EXPECT_EQ(1, std::count_if(events.begin(), events.end(),
                             [](const std::string& e) { return e.rfind("in ", 0) == 0; }));
  EXPECT_EQ("finished 1 of 1", events.back());
}

}  // namespace

namespace {

// Two slots that lead to one device (a link and its node) where the card appears in both at
// the same look: it is taken by one of them only, never by both at once.
TEST_F(StationTest, TwoSlotsOfOneDeviceTakeACardPutInOnce) {
  const std::string card = Card("shared.img");
  kt::interruption::StageStops(true);
  bool stopped = false;
  const auto script = [&](std::size_t, milliseconds at) {
    if (at >= milliseconds(3000) && !stopped) {
      stopped = true;
      kt::interruption::Request();
    }
    return at < milliseconds(400) ? NoMedium(card) : CardAt(card);
  };
  StationRecorder recorder(clock_, 2);
  Run(Request(2), 0, script, recorder);
  std::size_t taken = 0;
  for (const std::string& event : recorder.Events()) {
    taken += event.rfind("in ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(1u, taken) << testing::PrintToString(recorder.Events());
}

}  // namespace
