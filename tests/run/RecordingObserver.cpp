/*
 * Turns each call of a run into a short text line in the list of its card, so that a test can
 * compare whole sequences. The calls that add an event pass through Keep, which holds the one
 * mutex that also guards the records and the finished lines. The lists are public and read without
 * that mutex, so read them once the run's threads have ended.
 */
#include "RecordingObserver.h"

#include <stdexcept>
#include <string>

// Both lists get their full length here and are not resized later, so Output can look up a sink
// without the mutex. A card number at or past the count makes at() throw.
RecordingObserver::RecordingObserver(std::size_t cards) : events(cards) {
  for (std::size_t card = 0; card < cards; ++card) {
    output.push_back(std::make_unique<RecordingSink>());
  }
}

void RecordingObserver::Keep(std::size_t card, std::string event) {
  const std::lock_guard<std::mutex> lock(mutex_);
  events.at(card).push_back(std::move(event));
}

KtOutputSink& RecordingObserver::Output(std::size_t card) { return *output.at(card); }

void RecordingObserver::Drive(std::size_t card, const CardFacts& facts) {
  Keep(card, facts.drive + " " + std::to_string(facts.blockCount));
}

void RecordingObserver::Firmware(std::size_t card, const CardFacts& facts) {
  Keep(card, "firmware " + std::to_string(facts.firmwareBlocks));
}

void RecordingObserver::Info(std::size_t card, const CardFacts& facts) {
  Keep(card, std::string("info ") + (facts.firmwarePartitionValid ? "valid" : "none"));
}

void RecordingObserver::Plan(std::size_t card, const CardFacts& /*facts*/, const CardPlan& plan) {
  Keep(card, std::string("plan ") + card_plan::KindName(plan.kind));
}

void RecordingObserver::Region(std::size_t card, const RegionCheck& check) {
  // A difference wins over use, and its presence is tested, not its value: one at 0 still gives
  // "differs at 0".
  Keep(card,
       check.name + (check.firstDifference ? " differs at " + std::to_string(*check.firstDifference)
                                           : std::string(check.inUse ? " in use" : " same")));
}

void RecordingObserver::Verdict(std::size_t card, const CardFacts& /*facts*/,
                                const CardPlan& /*plan*/, std::size_t differing,
                                std::size_t regions) {
  Keep(card, "verdict " + std::to_string(differing) + " of " + std::to_string(regions));
}

void RecordingObserver::NoFirmwareRoom(std::size_t card, const CardFacts& /*facts*/) {
  Keep(card, "no room");
}

void RecordingObserver::Start(std::size_t card, int kind) {
  Keep(card, "start " + std::to_string(kind));
}

void RecordingObserver::Phase(std::size_t card, int phase) {
  // Runs without the mutex held, so a callback that sleeps does not hold up other cards.
  if (onPhase) {
    onPhase(card, phase);
  }
  Keep(card, "phase " + std::to_string(phase));
}

void RecordingObserver::Done(std::size_t card) { Keep(card, "done"); }

void RecordingObserver::Failed(std::size_t card, std::string_view what, bool expected) {
  // The text of an unexpected error is dropped.
  Keep(card, expected ? "failed " + std::string(what) : std::string("unexpected"));
}

void RecordingObserver::Record(std::size_t card, const CardRecord& record) {
  Keep(card, std::string("record ") + (record.done ? "done" : "failed") +
                 (record.message ? " " + *record.message : ""));
  {
    // Keep has released the mutex by now; it is not recursive, so calling Keep inside this block
    // would deadlock.
    const std::lock_guard<std::mutex> lock(mutex_);
    records.push_back(record);
  }
  if (!recordFailure.empty()) {
    throw std::runtime_error(recordFailure);
  }
}

void RecordingObserver::Finished(std::size_t cards, std::size_t done) {
  const std::lock_guard<std::mutex> lock(mutex_);
  finished.push_back(std::to_string(done) + " of " + std::to_string(cards));
}
