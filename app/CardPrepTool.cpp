/*
 * Takes the tool from its command line to an exit status. Run reads the options, checks that they
 * fit together, and only then hands over to the disk listing, the station or the run sequence. A
 * check that fails throws its text, which Run passes to the report before returning 1. The checks
 * therefore belong in Validate, ahead of the work they guard.
 */
#include "CardPrepTool.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "InterruptHandler.h"
#include "KtDriveNaming.h"
#include "ToolTexts.h"

namespace {

// -x beyond this many kilobytes would no longer fit the firmware region's 32-bit arithmetic.
constexpr int32_t kExtraKilobytesLimit = 2097152;

}  // namespace

// An argc of 0 leaves the arguments empty, which ProgramName allows for. A plain report is made at
// once, since parsing may already need to print or fail.
CardPrepTool::CardPrepTool(int argc, char** argv)
    : arguments(argv, argv + (argc > 0 ? argc : 0)),
      cardOpener(std::make_unique<KtCardOpener>()),
      report(CardReport::Make(false)) {}

int CardPrepTool::Run() {
  const InterruptHandler interrupts;
  try {
    // Help, the version and an unknown option have printed their text by now and give 1, so
    // nothing is validated or opened; a missing argument throws instead.
    if (const int result = ParseArguments(); result != 0) {
      return result;
    }
    Validate();
    // Replaced only now, so failures in parsing and validation go to the first report even with
    // -json.
    report = CardReport::Make(options.jsonReport);
    if (options.listDisks) {
      ListDisks();
      return 0;
    }
    if (!options.slots.empty()) {
      return RunStation();
    }
    return RunSequence();
  } catch (const std::exception& error) {
    report->Failure(error.what());
    return 1;
  } catch (...) {
    report->UnexpectedFailure();
    return 1;
  }
}

void CardPrepTool::PrintUsage() const {
  report->Print(tooltext::kUsage, ProgramName());
  report->PrintLine(tooltext::kUsagePathsHead);
  report->PrintLine(drive_naming::PathUsageLines());
  report->PrintLine(tooltext::kUsageImageSize);
  report->PrintLine(tooltext::kUsageReports);
  report->PrintLine(tooltext::kUsageInputs);
  report->PrintLine(tooltext::kUsageCards);
  report->PrintLine(tooltext::kUsageFiles);
  report->PrintLine(tooltext::kUsageCardValues);
  report->PrintLine(tooltext::kUsageBatch);
  report->PrintLine(tooltext::kUsageStation);
}

void CardPrepTool::PrintVersion() const {
  report->Print(tooltext::kVersionFormat, ProgramName(), tooltext::kVersion,
                tooltext::kCopyrightNotice);
}

void CardPrepTool::Validate() {
  ValidateStation();
  // A listing needs no input file, so it leaves before the checks below, which would refuse it for
  // lacking one.
  if (options.listDisks) {
    if (options.drive || !options.cards.empty() || !options.firmwarePath.empty() ||
        !options.extraImagePath.empty() || options.imageSizeBytes != 0) {
      throw std::runtime_error(tooltext::kListTakesNoCard);
    }
    return;
  }
  if (options.firmwarePath.empty() && options.extraImagePath.empty()) {
    throw std::runtime_error(tooltext::kEmptyFilename);
  }
  if (!options.cards.empty() && options.drive) {
    throw std::runtime_error(tooltext::kDriveWithCards);
  }
  bool anyPath = false;
  // Each letter is checked, but a single path among the cards is enough to let -size through.
  for (const KtCardName& card : CardNames()) {
    anyPath = anyPath || card.IsPath();
    ValidateLetter(card);
  }
  if (options.imageSizeBytes != 0 && !anyPath) {
    throw std::runtime_error(tooltext::kImageSizeWithoutPath);
  }
  if (!options.logPath.empty() &&
      (options.mode == RunMode::kReport || options.mode == RunMode::kPlan)) {
    throw std::runtime_error(tooltext::kLogWithReport);
  }
  // Refused only for a plain run: a station may use it, and so may the modes other than kRun.
  if (options.jsonReport && options.slots.empty() && options.mode == RunMode::kRun) {
    throw std::runtime_error(tooltext::kJsonWithoutReport);
  }
  if ((!options.blockMapPath.empty() || options.ignoreBlockMap) && options.extraImagePath.empty()) {
    throw std::runtime_error(tooltext::kBlockMapWithoutImage);
  }
  // -1 stands for "not given" and passes. The largest value, 2097151, makes 2147482624 bytes, just
  // under 2^31; one more would reach it.
  if (options.extraKilobytes < -1 || options.extraKilobytes >= kExtraKilobytesLimit) {
    throw std::runtime_error(tooltext::kExtraOutOfRange);
  }
  if (options.cardValuesPath.empty() &&
      (!options.putTemplates.empty() || !options.cardValuesJournalPath.empty())) {
    throw std::runtime_error(tooltext::kTemplateWithoutValues);
  }
  if (!options.cardValuesPath.empty() && options.mode == RunMode::kReport) {
    throw std::runtime_error(tooltext::kValuesWithReport);
  }
}

// A card named by a drive letter: one from A to Z, where drive letters name cards. No -d at
// all names no letter, refused as one outside A to Z.
void CardPrepTool::ValidateLetter(const KtCardName& card) {
  if (card.IsPath()) {
    return;
  }
  if (card.Letter() < 'A' || card.Letter() > 'Z') {
    throw std::runtime_error(tooltext::kInvalidDriveLetter);
  }
  // Comes after the range check, so a missing or bad letter gets the invalid-letter text even
  // where letters are refused altogether.
  if (drive_naming::LetterRefusal() != nullptr) {
    throw std::runtime_error(drive_naming::LetterRefusal());
  }
}

// The pointer may lead into the first argument's own storage, so it holds only while arguments
// stays unchanged.
const char* CardPrepTool::ProgramName() const {
  return arguments.empty() ? tooltext::kDefaultProgramName : arguments.front().c_str();
}
