#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "KtCardOpener.h"
#include "KtSlotMedium.h"
#include "RunRequest.h"
#include "SlotProbe.h"
#include "StationClock.h"
#include "StationObserver.h"

class RunInputs;

// The unattended station: the request's cards are its slots, each watched for a card put in;
// a card that has been seen the same for half a second is taken and prepared by a run of its
// own, as a run on several cards runs each (CardBatch::RunCard: every check, the record), on a
// thread of its own while the other slots go on; then the slot waits until that card is taken
// out (nothing there, no medium, or another card) before it takes one again, so that a card
// left in is never prepared twice. Only the device a slot's path leads to is ever opened.
//
// The inputs are read and checked before any slot is watched; cards taken at the same look
// share the reading of the extra image. The station stops taking cards once `count` cards
// (0: no limit) are done or a stop is asked for (kt::interruption::StopRequested), waits for
// the cards it runs, and ends with the observer's Finished over every card it took.
class Station {
 public:
  // How often the slots are looked at, and how long a card must be seen the same.
  static constexpr std::chrono::milliseconds kPollInterval{200};
  static constexpr std::chrono::milliseconds kSettleTime{500};

  Station(const RunRequest& request, std::size_t count, KtCardOpener& opener, SlotProbe& probe,
          StationClock& clock, StationObserver& observer);
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;
  ~Station();

  // Raises what the inputs' check raises, before any slot is looked at; then runs until it
  // stops: 0 when every card it took is done, 1 otherwise.
  int Run();

 private:
  struct Slot {
    enum class Phase { kWaiting, kRunning, kTaken };
    Phase phase = Phase::kWaiting;
    KtSlotMedium seen;              // what the last look found
    StationClock::TimePoint since;  // since when it has been seen the same
    bool told = false;              // `seen` has been looked at (and told when it holds no card)
    KtSlotMedium taken;             // the card taken, while it runs and until it is out
    std::thread worker;
    std::atomic<bool> finished{false};
    std::atomic<bool> done{false};
  };

  // One look at slot `index`: what it holds now against what it held; whether the card in it
  // may be taken now.
  bool Look(std::size_t index, StationClock::TimePoint now);
  // Joins the cards whose runs ended; how many run still.
  std::size_t Reap();
  void Start(const std::vector<std::size_t>& ready);
  bool NodeTaken(const KtSlotMedium& medium) const;

  const RunRequest& request_;
  const std::size_t count_;
  KtCardOpener& opener_;
  SlotProbe& probe_;
  StationClock& clock_;
  StationObserver& observer_;
  // Outlives the cards' threads, which the destructor joins first.
  std::unique_ptr<RunInputs> inputs_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::size_t taken_ = 0;  // cards taken so far
  std::size_t done_ = 0;   // of them, done
};
