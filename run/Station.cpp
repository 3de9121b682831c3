#include "Station.h"

#include <exception>
#include <system_error>

#include "CardBatch.h"
#include "KtInterruption.h"
#include "RunInputs.h"

Station::Station(const RunRequest& request, std::size_t count, KtCardOpener& opener,
                 SlotProbe& probe, StationClock& clock, StationObserver& observer)
    : request_(request),
      count_(count),
      opener_(opener),
      probe_(probe),
      clock_(clock),
      observer_(observer) {
  for (std::size_t index = 0; index < request_.cards.size(); ++index) {
    slots_.push_back(std::make_unique<Slot>());
  }
}

Station::~Station() {
  for (const std::unique_ptr<Slot>& slot : slots_) {
    if (slot->worker.joinable()) {
      slot->worker.join();
    }
  }
}

int Station::Run() {
  inputs_ = std::make_unique<RunInputs>(request_.options, 0);
  inputs_->CheckInputs(observer_.StationOutput());
  bool stopping = false;
  for (;;) {
    const std::size_t running = Reap();
    if (!stopping && (kt::interruption::StopRequested() || (count_ != 0 && done_ >= count_))) {
      stopping = true;
      if (running != 0 && kt::interruption::StopRequested()) {
        observer_.Stopping(running);
      }
    }
    if (stopping && running == 0) {
      break;
    }
    const StationClock::TimePoint now = clock_.Now();
    std::vector<std::size_t> ready;
    for (std::size_t index = 0; index < slots_.size(); ++index) {
      // A card is taken while the cards running and done fall short of the count, so that
      // no more are begun than the count asks for. It is taken at the look that decides:
      // a slot looked at after it that leads to the same device (a link made as its node's
      // medium comes) finds it taken.
      if (Look(index, now) && !stopping &&
          (count_ == 0 || done_ + running + ready.size() < count_)) {
        Slot& slot = *slots_[index];
        slot.taken = slot.seen;
        slot.phase = Slot::Phase::kRunning;
        ready.push_back(index);
      }
    }
    Start(ready);
    clock_.Wait(kPollInterval);
  }
  observer_.Finished(taken_, done_);
  return done_ == taken_ ? 0 : 1;
}

bool Station::Look(std::size_t index, StationClock::TimePoint now) {
  Slot& slot = *slots_[index];
  if (slot.phase == Slot::Phase::kRunning) {
    return false;  // a card being written is left alone
  }
  const KtSlotMedium medium = probe_.Probe(request_.cards[index]);
  if (slot.phase == Slot::Phase::kTaken) {
    if (medium == slot.taken) {
      return false;  // still in: it waits to be taken out
    }
    slot.phase = Slot::Phase::kWaiting;
    slot.told = false;
    observer_.CardOut(index);
  }
  if (!slot.told || !(medium == slot.seen)) {
    slot.seen = medium;
    slot.since = now;
    slot.told = true;
    if (!medium.HasCard()) {
      observer_.Empty(index, medium);
    }
    return false;
  }
  return medium.HasCard() && now - slot.since >= kSettleTime && !NodeTaken(medium);
}

// Two slots that lead to one device (a link and its node) never take it twice: not at once,
// and not again while the card taken through the other is still in.
bool Station::NodeTaken(const KtSlotMedium& medium) const {
  for (const std::unique_ptr<Slot>& slot : slots_) {
    if (slot->phase != Slot::Phase::kWaiting && slot->taken.node == medium.node) {
      return true;
    }
  }
  return false;
}

std::size_t Station::Reap() {
  std::size_t running = 0;
  for (const std::unique_ptr<Slot>& slot : slots_) {
    if (slot->phase != Slot::Phase::kRunning) {
      continue;
    }
    if (!slot->finished) {
      ++running;
      continue;
    }
    if (slot->worker.joinable()) {
      slot->worker.join();
    }
    done_ += slot->done ? 1 : 0;
    slot->phase = Slot::Phase::kTaken;
  }
  return running;
}

void Station::Start(const std::vector<std::size_t>& ready) {
  if (ready.empty()) {
    return;
  }
  // The cards taken at one look read the extra image once between them.
  inputs_->AddCards(ready.size());
  for (const std::size_t index : ready) {
    Slot& slot = *slots_[index];
    const std::size_t card = taken_++;
    slot.finished = false;
    slot.done = false;
    observer_.CardIn(index, card, slot.taken);
    const auto run = [this, &slot, index, card] {
      const bool done = CardBatch::RunCard(request_.options, KtCardName(slot.taken.node), card,
                                           opener_, *inputs_, observer_);
      observer_.CardEnded(index, card, done);
      slot.done = done;
      slot.finished = true;
    };
    try {
      slot.worker = std::thread(run);
    } catch (const std::system_error&) {
      run();  // no thread to spare: this card now, on the station's own
    }
  }
}
