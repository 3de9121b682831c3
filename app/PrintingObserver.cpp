/*
 * Passes each event of a run to the report of the card it names, and each record to the log. A
 * lone card uses the report the caller supplies; several cards each get their own, all writing
 * through one shared console that Finished closes with a summary. The caller's report and log are
 * used but not owned, so both must outlive this object.
 */
#include "PrintingObserver.h"

#include <cstdio>
#include <utility>

#include "RunLogLine.h"
#include "ToolTexts.h"

PrintingObserver::PrintingObserver(bool json, const std::vector<std::string>& names, bool terminal,
                                   CardReport& single, LogFile* log)
    : PrintingObserver(json, names, terminal, CardConsole::Stdout(), single, log) {}

PrintingObserver::PrintingObserver(bool json, const std::vector<std::string>& names, bool terminal,
                                   CardConsole::Writer write, CardReport& single, LogFile* log)
    : single_(single), log_(log) {
  // Leaving reports_ empty and console_ null is what later tells Report and Finished that there is
  // only one card.
  if (names.size() <= 1) {
    return;
  }
  console_ = std::make_unique<CardConsole>(names, terminal, std::move(write));
  // Reports are made in the order of the names, so a card's index finds its own report.
  for (std::size_t card = 0; card < names.size(); ++card) {
    reports_.push_back(CardReport::Make(json, *console_, card));
  }
}

CardReport& PrintingObserver::Report(std::size_t card) {
  // With a single card the index is ignored; with several, at() raises std::out_of_range for an
  // index that has no report.
  return reports_.empty() ? single_ : *reports_.at(card);
}

KtOutputSink& PrintingObserver::Output(std::size_t card) { return Report(card); }

void PrintingObserver::Drive(std::size_t card, const CardFacts& facts) {
  Report(card).Drive(facts);
}

void PrintingObserver::Firmware(std::size_t card, const CardFacts& facts) {
  Report(card).Firmware(facts);
}

void PrintingObserver::Info(std::size_t card, const CardFacts& facts) { Report(card).Info(facts); }

void PrintingObserver::Plan(std::size_t card, const CardFacts& facts, const CardPlan& plan) {
  Report(card).Plan(facts, plan);
}

void PrintingObserver::Region(std::size_t card, const RegionCheck& check) {
  Report(card).Region(check);
}

void PrintingObserver::Verdict(std::size_t card, const CardFacts& facts, const CardPlan& plan,
                               std::size_t differing, std::size_t regions) {
  Report(card).Verdict(facts, plan, differing, regions);
}

void PrintingObserver::NoFirmwareRoom(std::size_t card, const CardFacts& facts) {
  Report(card).NoFirmwareRoom(facts);
}

void PrintingObserver::Start(std::size_t /*card*/, int /*kind*/) {}

void PrintingObserver::Phase(std::size_t card, int phase) { Report(card).Phase(phase); }

void PrintingObserver::Done(std::size_t card) { Report(card).Done(); }

void PrintingObserver::Failed(std::size_t card, std::string_view what, bool expected) {
  // An unexpected failure prints a fixed line and drops the text in `what`.
  if (expected) {
    Report(card).Failure(what);
  } else {
    Report(card).UnexpectedFailure();
  }
}

void PrintingObserver::Record(std::size_t /*card*/, const CardRecord& record) {
  // Without a log the record is dropped; with one, the records of all cards go to the same file.
  if (log_ != nullptr) {
    run_log::Append(*log_, record);
  }
}

void PrintingObserver::Finished(std::size_t cards, std::size_t done) {
  if (console_ == nullptr) {
    return;  // one card: its own last line ends the run
  }
  // The console is finished first so that the summary comes after the cards' output.
  console_->Finish();
  char summary[128];
  // Five cards with three done give 5, 3 and 2. The counts are unsigned, so `done` must not exceed
  // `cards`.
  std::snprintf(summary, sizeof summary, tooltext::kCardsSummary, cards, done, cards - done);
  console_->Line(summary);
}
