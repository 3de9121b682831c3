#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CardConsole.h"
#include "CardReport.h"
#include "RunObserver.h"

class LogFile;

// The front end's observer of a run: every card's lines through a report of its own, and each
// card's record appended to the log file (-log). With one card its lines go through the run's
// report as they always have, without a prefix or a summary; with several, each card's lines
// are prefixed with its name on the console they share, and the run ends with the line "N
// cards: D done, F failed".
class PrintingObserver final : public RunObserver {
 public:
  // `single`: the report of a run on one card; `log`: where records go, null for none.
  PrintingObserver(bool json, const std::vector<std::string>& names, bool terminal,
                   CardReport& single, LogFile* log);
  // The same, with the console's text going to `write` (a test's own).
  PrintingObserver(bool json, const std::vector<std::string>& names, bool terminal,
                   CardConsole::Writer write, CardReport& single, LogFile* log);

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

 private:
  CardReport& Report(std::size_t card);

  CardReport& single_;
  LogFile* log_;
  // Several cards only: the console they share and a report of each.
  std::unique_ptr<CardConsole> console_;
  std::vector<std::unique_ptr<CardReport>> reports_;
};
