// The run sequence: the cards the options name handed to the run layer, which opens each,
// checks it against the input files and has the imaging engine prepare it (or report on it with
// -i, plan with -plan); or the list of disks a card could be (-list).
#include <algorithm>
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

// A disk may change while the list is made (a loop device detached and attached to another
// file, a card taken out of its reader): after the disks are read they are listed again, and an
// entry whose disk changed meanwhile takes the new description and is read again, up to
// kListReads reads in all; one that changed after its last read is left unread, and one no
// longer there is left out. So each entry describes one disk as it was when it was read.
void CardPrepTool::ListDisks() {
  constexpr int kListReads = 3;
  cardOpener->AllowFixedDisks(options.allowFixedDisks);
  std::vector<ListEntry> cards;
  for (KtListedDisk& disk : cardOpener->ListDisks()) {
    cards.push_back({std::move(disk), std::nullopt});
  }
  std::vector<bool> unread(cards.size(), true);
  for (int reads = 1;; ++reads) {
    for (std::size_t i = 0; i < cards.size(); ++i) {
      if (unread[i] && cards[i].disk.medium) {
        cards[i].firmwarePartition = ReadFirmwarePartition(cards[i].disk.path);
      }
    }
    const std::vector<KtListedDisk> now = cardOpener->ListDisks();
    std::vector<ListEntry> checked;
    std::vector<bool> changed;
    for (ListEntry& card : cards) {
      const auto found = std::find_if(now.begin(), now.end(), [&](const KtListedDisk& disk) {
        return disk.path == card.disk.path;
      });
      if (found == now.end()) {
        continue;
      }
      const bool same = card.disk.SameDisk(*found);
      checked.push_back(same ? std::move(card) : ListEntry{*found, std::nullopt});
      changed.push_back(!same);
    }
    cards = std::move(checked);
    unread = std::move(changed);
    if (reads == kListReads || std::find(unread.begin(), unread.end(), true) == unread.end()) {
      break;
    }
  }
  report->List(cards);
}

// The disk opened for reading only, as -i opens it (nothing locked, unmounted or re-read), and
// its first block read as -i reads it. A disk that cannot be opened (no permission, the
// system's own disk) is left unread.
std::optional<bool> CardPrepTool::ReadFirmwarePartition(const std::string& path) {
  try {
    const std::unique_ptr<CKtBlockDevice> card =
        cardOpener->Open(KtCardName(path), 0, KtCardUse::kReport);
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
