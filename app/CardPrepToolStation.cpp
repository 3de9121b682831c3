// The unattended station: the slots checked and handed to the run layer (Station), which
// watches them and prepares each card put in; what it tells is printed by StationPrinter.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CardPrepTool.h"
#include "KtInterruption.h"
#include "LogFile.h"
#include "SlotProbe.h"
#include "Station.h"
#include "StationClock.h"
#include "StationPrinter.h"
#include "StdoutTerminal.h"
#include "ToolTexts.h"

namespace {

// The station's stops are staged while it runs: the first signal stops the taking of cards.
class StagedStops {
 public:
  // Turning staging on in a constructor and off in the destructor means an exception leaving
  // RunStation also switches it off.
  StagedStops() { kt::interruption::StageStops(true); }
  ~StagedStops() { kt::interruption::StageStops(false); }
  StagedStops(const StagedStops&) = delete;
  StagedStops& operator=(const StagedStops&) = delete;
};

// Leaves only by its exception, so a caller reports the first conflicting option it meets and
// checks no further.
void RefuseWith(const char* option) {
  char line[256];
  std::snprintf(line, sizeof line, tooltext::kStationWith, option);
  throw std::runtime_error(line);
}

}  // namespace

void CardPrepTool::ValidateStation() const {
  // Without slots there is no station to check: a nonzero count alone is refused, and the checks
  // below are skipped.
  if (options.slots.empty()) {
    if (options.stationCount != 0) {
      throw std::runtime_error(tooltext::kCountWithoutStation);
    }
    return;
  }
  if (options.drive) {
    RefuseWith("-d");
  }
  if (!options.cards.empty()) {
    RefuseWith("-cards");
  }
  if (options.listDisks) {
    RefuseWith("-list");
  }
  // Of the modes listed only kRun gets past the switch; the others leave through the exception, so
  // their breaks are not reached.
  switch (options.mode) {
    case RunMode::kReport:
      RefuseWith("-i");
      break;
    case RunMode::kPlan:
      RefuseWith("-plan");
      break;
    case RunMode::kVerify:
      RefuseWith("-verify");
      break;
    case RunMode::kRun:
      break;
  }
  if (options.imageSizeBytes != 0) {
    RefuseWith("-size");
  }
}

int CardPrepTool::RunStation() {
  cardOpener->AllowFixedDisks(options.allowFixedDisks);
  // CardNames prefers the slots over cards and drive, so with slots given this is exactly the slot
  // list.
  const std::vector<KtCardName> slots = CardNames();
  CheckNamedOnce(slots);
  std::vector<std::string> shown;
  for (const KtCardName& slot : slots) {
    const KtCardIdentity::Kind kind = cardOpener->Identify(slot).kind;
    // The whole list is checked before the log is opened, so a refused slot leaves no new log file
    // behind.
    if (kind == KtCardIdentity::Kind::kImageFile || kind == KtCardIdentity::Kind::kOther) {
      char line[1024];
      std::snprintf(line, sizeof line, tooltext::kNotASlot, slot.Text().c_str());
      throw std::runtime_error(line);
    }
    shown.push_back(slot.Text());
  }
  // Null when no log path was given. Declared ahead of the printer, which gets only the bare
  // pointer, so that the log outlives it.
  const std::unique_ptr<LogFile> log =
      options.logPath.empty() ? nullptr : std::make_unique<LogFile>(options.logPath);
  StationPrinter printer(options.jsonReport, shown, StdoutIsTerminal(), CardConsole::Stdout(),
                         *report, log.get());
  StorageSlotProbe probe;
  SteadyStationClock clock;
  // Declared after the printer, probe and clock, so staging ends before any of them is destroyed.
  const StagedStops stops;
  const RunRequest request{options, slots};
  return Station(request, options.stationCount, *cardOpener, probe, clock, printer).Run();
}
