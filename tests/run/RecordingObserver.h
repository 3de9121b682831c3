#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "RecordingSink.h"
#include "RunObserver.h"

// An observer that keeps what a run tells it, card by card, as short event lines ("drive
// 65536", "phase 1", "done", "failed <line>", "record failed <message>"), with each card's
// library messages in a sink of its own and the records themselves. Safe for the threads of a
// run on several cards.
class RecordingObserver final : public RunObserver {
 public:
  explicit RecordingObserver(std::size_t cards);

  KtOutputSink& Output(std::size_t card) override;
  void Drive(std::size_t card, const CardFacts& facts) override;
  void Firmware(std::size_t card, const CardFacts& facts) override;
  void Info(std::size_t card, const CardFacts& facts) override;
  void Plan(std::size_t card, const CardFacts& facts, const CardPlan& plan) override;
  void Region(std::size_t card, const RegionCheck& check) override;
  void Verdict(std::size_t card, const CardFacts& facts, const CardPlan& plan,
               std::size_t differing, std::size_t regions) override;
  void NoFirmwareRoom(std::size_t card, const CardFacts& facts) override;
  void Start(std::size_t card, int kind) override;
  void Phase(std::size_t card, int phase) override;
  void Done(std::size_t card) override;
  void Failed(std::size_t card, std::string_view what, bool expected) override;
  void Record(std::size_t card, const CardRecord& record) override;
  void Finished(std::size_t cards, std::size_t done) override;

  // Called on each phase before it is kept (an interruption in the middle of a run).
  std::function<void(std::size_t card, int phase)> onPhase;
  // Raised by Record after the record is kept: a log that cannot be written.
  std::string recordFailure;

  std::vector<std::vector<std::string>> events;
  std::vector<std::unique_ptr<RecordingSink>> output;
  std::vector<CardRecord> records;  // in the order kept
  std::vector<std::string> finished;

 private:
  void Keep(std::size_t card, std::string event);

  std::mutex mutex_;
};
