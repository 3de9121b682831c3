#include "CardBatch.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "CardConsole.h"
#include "CardRun.h"
#include "LogFile.h"
#include "RunInputs.h"
#include "RunLogLine.h"
#include "StdoutTerminal.h"
#include "ToolTexts.h"

namespace {

// The engine's phases of one card, as lines of its report.
class CardPhases : public CKtCardPrep::Listener {
 public:
  explicit CardPhases(RunReport& report) : report_(report) {}
  void OnStart(int /*kind*/) override {}
  void OnPhase(int phase) override { report_.Phase(phase); }

 private:
  RunReport& report_;
};

}  // namespace

CardBatch::CardBatch(const CardPrepOptions& options, std::vector<std::string> names,
                     KtCardOpener& opener, LogFile* log)
    : options_(options), names_(std::move(names)), opener_(opener), log_(log) {}

int CardBatch::Run() {
  CardConsole console(names_, StdoutIsTerminal(), CardConsole::Stdout());
  RunInputs inputs(options_, names_.size());
  std::atomic<std::size_t> done{0};

  const auto runCard = [&](std::size_t index) {
    const std::unique_ptr<RunReport> report = RunReport::Make(options_.jsonReport, console, index);
    CardPhases phases(*report);
    CardRun run(options_, names_[index], index, opener_, inputs, *report, phases);
    bool cardDone = false;
    std::string message;
    try {
      run.Run();
      cardDone = true;
    } catch (const std::exception& error) {
      message = error.what();
      report->Failure(message);
    } catch (...) {
      message = "unexpected exception";
      report->UnexpectedFailure();
    }
    if (log_ != nullptr) {
      try {
        run_log::Append(*log_, run.Record(), message, inputs);
      } catch (const std::exception& error) {
        report->Failure(error.what());  // a card without its record is not done
        cardDone = false;
      }
    }
    if (cardDone) {
      ++done;
    }
  };

  if (options_.mode == RunMode::kRun) {
    std::vector<std::thread> cards;
    cards.reserve(names_.size());
    for (std::size_t index = 0; index < names_.size(); ++index) {
      try {
        cards.emplace_back(runCard, index);
      } catch (const std::system_error&) {
        runCard(index);  // no thread to spare: this card in turn, on this one
      }
    }
    for (std::thread& card : cards) {
      card.join();
    }
  } else {
    for (std::size_t index = 0; index < names_.size(); ++index) {
      runCard(index);
    }
  }

  console.Finish();
  char summary[128];
  const std::size_t finished = done;
  std::snprintf(summary, sizeof summary, tooltext::kCardsSummary, names_.size(), finished,
                names_.size() - finished);
  console.Line(summary);
  return finished == names_.size() ? 0 : 1;
}
