// The run sequence: the cards the options name handed to the run layer, which opens each,
// checks it against the input files and has the imaging engine prepare it (or report on it with
// -i, plan with -plan); or the list of disks a card could be (-list), surveyed by the run layer.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CardBatch.h"
#include "CardPrepTool.h"
#include "CardRun.h"
#include "DiskSurvey.h"
#include "KtImageFileTexts.h"
#include "LogFile.h"
#include "PrintingObserver.h"
#include "RunRequest.h"
#include "StdoutTerminal.h"
#include "ToolTexts.h"

int CardPrepTool::RunSequence() {
  cardOpener->AllowFixedDisks(options.allowFixedDisks);
  const std::vector<KtCardName> names = CardNames();
  CheckNamedOnce(names);
  const std::unique_ptr<LogFile> log =
      options.logPath.empty() ? nullptr : std::make_unique<LogFile>(options.logPath);
  std::vector<std::string> shown;
  for (const KtCardName& name : names) {
    shown.push_back(name.Text());
  }
  PrintingObserver observer(options.jsonReport, shown, StdoutIsTerminal(), *report, log.get());
  const RunRequest request{options, names};
  return CardBatch(request, *cardOpener, observer).Run();
}

std::vector<KtCardName> CardPrepTool::CardNames() const {
  if (!options.slots.empty()) {
    return options.slots;
  }
  if (!options.cards.empty()) {
    return options.cards;
  }
  return {options.drive.value_or(KtCardName())};
}

// Two names of one card (the same path twice, a link and the device or the file it leads to,
// a partition and its disk) would have two runs write it at once; -size names image files
// only, so a block device (or a drive letter) among several cards would fail, or be written
// as no image file, after the others had started. Both
// are refused before anything is opened. (A single card named with -size is refused as it is
// opened, with the same line and its record.)
void CardPrepTool::CheckNamedOnce(const std::vector<KtCardName>& names) const {
  std::vector<std::string> keys;
  for (std::size_t index = 0; index < names.size(); ++index) {
    const KtCardIdentity identity = cardOpener->Identify(names[index]);
    const bool imageFile = identity.kind != KtCardIdentity::Kind::kBlockDevice &&
                           identity.kind != KtCardIdentity::Kind::kDriveLetter;
    if (names.size() > 1 && options.imageSizeBytes != 0 && !imageFile) {
      throw std::runtime_error(kt::text::SizeOnBlockDevice(names[index].Text()));
    }
    for (std::size_t earlier = 0; earlier < keys.size(); ++earlier) {
      if (keys[earlier] == identity.key) {
        char line[1024];
        std::snprintf(line, sizeof line, tooltext::kSameCardTwice, names[earlier].Text().c_str(),
                      names[index].Text().c_str());
        throw std::runtime_error(line);
      }
    }
    keys.push_back(identity.key);
  }
}

void CardPrepTool::ListDisks() {
  cardOpener->AllowFixedDisks(options.allowFixedDisks);
  report->List(disk_survey::Survey(*cardOpener, options.engine));
}
