// The run sequence: the cards the options name handed to the run layer, which opens each,
// checks it against the input files and has the imaging engine prepare it (or report on it with
// -i, plan with -plan); or the list of disks a card could be (-list).
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CKtCardPrep.h"
#include "CKtExtraComponent.h"
#include "CKtFwComponent.h"
#include "CardBatch.h"
#include "CardPrepTool.h"
#include "CardRun.h"
#include "KtDriveNaming.h"
#include "LogFile.h"
#include "PrintingObserver.h"
#include "RunRequest.h"
#include "StdoutTerminal.h"
#include "ToolTexts.h"

int CardPrepTool::RunSequence() {
  cardOpener->AllowFixedDisks(options.allowFixedDisks);
  const std::vector<std::string> names = CardNames();
  CheckNamedOnce(names);
  const std::unique_ptr<LogFile> log =
      options.logPath.empty() ? nullptr : std::make_unique<LogFile>(options.logPath);
  PrintingObserver observer(options.jsonReport, names, StdoutIsTerminal(), *report, log.get());
  const RunRequest request{options, names};
  return CardBatch(request, *cardOpener, observer).Run();
}

std::vector<std::string> CardPrepTool::CardNames() const {
  if (!options.cards.empty()) {
    std::vector<std::string> names;
    for (const std::string& card : options.cards) {
      names.push_back(drive_naming::IsPath(card)
                          ? card
                          : std::string(1, static_cast<char>(std::toupper(
                                               static_cast<unsigned char>(card.front())))));
    }
    return names;
  }
  return {!options.devicePath.empty() ? options.devicePath
                                      : std::string(1, static_cast<char>(options.driveLetter))};
}

// Two names of one card (the same path twice, a link and the device, a partition and its
// disk) would have two runs write it at once: refused before anything is opened.
void CardPrepTool::CheckNamedOnce(const std::vector<std::string>& names) const {
  std::vector<std::string> keys;
  for (std::size_t index = 0; index < names.size(); ++index) {
    const std::string key = drive_naming::CardKey(names[index]);
    for (std::size_t earlier = 0; earlier < keys.size(); ++earlier) {
      if (keys[earlier] == key) {
        char line[1024];
        std::snprintf(line, sizeof line, tooltext::kSameCardTwice, names[earlier].c_str(),
                      names[index].c_str());
        throw std::runtime_error(line);
      }
    }
    keys.push_back(key);
  }
}

uint32_t CardPrepTool::ComputeExtraBlocks(uint32_t blockSize, uint64_t firmwareBytes) const {
  return CardRun::ExtraBlocks(options, blockSize, firmwareBytes);
}

void CardPrepTool::ListDisks() {
  cardOpener->AllowFixedDisks(options.allowFixedDisks);
  std::vector<ListEntry> cards;
  for (KtListedDisk& disk : cardOpener->ListDisks()) {
    ListEntry card{std::move(disk), std::nullopt};
    if (card.disk.medium) {
      card.firmwarePartition = ReadFirmwarePartition(card.disk.path);
    }
    cards.push_back(std::move(card));
  }
  report->List(cards);
}

// The disk opened for reading only, as -i opens it (nothing locked, unmounted or re-read), and
// its first block read as -i reads it. A disk that cannot be opened (no permission, the
// system's own disk) is left unread.
std::optional<bool> CardPrepTool::ReadFirmwarePartition(const std::string& path) {
  try {
    const std::unique_ptr<CKtBlockDevice> card = cardOpener->Open(path, 0, KtCardUse::kReport);
    CKtFwComponent noFirmware("", "CKtFwComponent");
    CKtExtraComponent noExtraImage("", "CKtExtraComponent");
    CKtCardPrep engine;
    engine.Configure(options.engine, *card, noFirmware, noExtraImage, nullptr);
    const bool valid = engine.IsFirmwarePartitionValid();
    card->Close();
    return valid;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
