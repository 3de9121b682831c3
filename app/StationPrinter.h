#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CardConsole.h"
#include "CardReport.h"
#include "StationObserver.h"

class LogFile;

// The front end's observer of a station: what a person at the bench sees, and each card's
// record appended to the log file (-log).
//
// - Away from a terminal, every event is one line prefixed with the slot's name: "card in:
//   <device>[, serial <serial>]", the lines of the card's run (as a run on several cards prints
//   them), "done: take the card out" or "failed: <the line>: take the card out", "card out".
// - On a terminal the same lines scroll, and below them the counts of the session and one line
//   per slot are kept up to date in place: "empty", "card in: ...", the phase, the write's
//   progress, "done: take the card out" with the card's serial where known, "failed: <the
//   line>: take the card out".
// - With -json each event is one JSON object on a line of its own: "slot", "event" (empty,
//   card-in, line, done, failed, card-out, stopping, summary), "device", "serial", "result"
//   (done, failed), "message", "time" (UTC, ISO 8601); the run's lines are "line" events.
//
// The station ends with the line "N cards: D done, F failed" (a "summary" event with -json).
class StationPrinter final : public StationObserver {
 public:
  // `output`: where the station's own messages go; `log`: where records go, null for none.
  StationPrinter(bool json, const std::vector<std::string>& slots, bool terminal,
                 CardConsole::Writer write, KtOutputSink& output, LogFile* log);

  KtOutputSink& StationOutput() override { return output_; }
  void Empty(std::size_t slot, const KtSlotMedium& medium) override;
  void CardIn(std::size_t slot, std::size_t card, const KtSlotMedium& medium) override;
  void CardEnded(std::size_t slot, std::size_t card, bool done) override;
  void CardOut(std::size_t slot) override;
  void Stopping(std::size_t running) override;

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
  void ReadingBack(std::size_t card, uint64_t done, uint64_t total) override;
  void Done(std::size_t card) override;
  void Failed(std::size_t card, std::string_view what, bool expected) override;
  void Record(std::size_t card, const CardRecord& record) override;
  void Finished(std::size_t cards, std::size_t done) override;

 private:
  // What the printer keeps of a card while it runs.
  struct Card {
    std::size_t slot = 0;
    std::unique_ptr<CardReport> report;
    std::string device;
    std::string serial;
    std::string failure;     // the line its run failed with
    int readBackShown = -1;  // the read-back's percentage on the slot's line
  };
  // One event: a JSON line, or a line of the slot's (`slot` past the last: the station's own).
  struct Event {
    std::size_t slot;
    const char* name;
    std::string message;
    const Card* card = nullptr;
    const char* result = nullptr;
  };

  Card& Of(std::size_t card);
  const Card* Current(std::size_t slot);
  void Tell(const Event& event);
  // The slot's line on a terminal, and the counts above the slots.
  void ShowSlot(std::size_t slot, const std::string& line);
  void ShowCounts();

  const bool json_;
  const bool terminal_;
  const std::vector<std::string> slots_;
  CardConsole::Writer write_;
  KtOutputSink& output_;
  LogFile* log_;
  std::mutex mutex_;       // the cards and the counts
  std::mutex writeMutex_;  // one JSON line at a time
  CardConsole console_;
  std::unordered_map<std::size_t, std::unique_ptr<Card>> cards_;
  std::vector<const Card*> current_;  // per slot: the card in it, taken and not yet out
  std::size_t taken_ = 0;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
};
