/*
 * Lists the disks and tells, for each one with a medium, whether its firmware partition is valid.
 * Survey alternates reading and listing: ReadFirmwarePartition fills in the entries still marked
 * unread, a fresh list is compared with them, and those whose disk changed are marked again.
 * Entries and marks are rebuilt in step, so one index serves both.
 */
#include "DiskSurvey.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "CKtCardPrep.h"
#include "CKtExtraComponent.h"
#include "CKtFwComponent.h"

namespace disk_survey {

namespace {

constexpr int kListReads = 3;

// Whether the disk holds a valid firmware partition; none where it cannot be opened (no
// permission, the system's own disk) or read.
std::optional<bool> ReadFirmwarePartition(KtCardOpener& opener, const CardPrepSettings& settings,
                                          const std::string& path) {
  try {
    const std::unique_ptr<CKtBlockDevice> card =
        opener.Open(KtCardName(path), 0, KtCardUse::kReport);
    CKtFwComponent noFirmware("", "CKtFwComponent");
    CKtExtraComponent noExtraImage("", "CKtExtraComponent");
    CKtCardPrep engine;
    engine.Configure(settings, *card, noFirmware, noExtraImage, nullptr);
    const bool valid = engine.IsFirmwarePartitionValid();
    card->Close();
    return valid;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::vector<ListEntry> Survey(KtCardOpener& opener, const CardPrepSettings& settings) {
  std::vector<ListEntry> cards;
  for (KtListedDisk& disk : opener.ListDisks()) {
    cards.push_back({std::move(disk), std::nullopt});
  }
  // A disk without a medium is marked too, but the read below skips it and its answer stays
  // nullopt.
  std::vector<bool> unread(cards.size(), true);
  for (int reads = 1;; ++reads) {
    for (std::size_t i = 0; i < cards.size(); ++i) {
      if (unread[i] && cards[i].disk.medium) {
        cards[i].firmwarePartition = ReadFirmwarePartition(opener, settings, cards[i].disk.path);
      }
    }
    const std::vector<KtListedDisk> now = opener.ListDisks();
    std::vector<ListEntry> checked;
    std::vector<bool> changed;
    for (ListEntry& card : cards) {
      const auto found = std::find_if(now.begin(), now.end(), [&](const KtListedDisk& disk) {
        return disk.path == card.disk.path;
      });
      if (found == now.end()) {
        // Only entries of the first list are carried on: a disk that appears later is not added.
        continue;
      }
      const bool same = card.disk.SameDisk(*found);
      checked.push_back(same ? std::move(card) : ListEntry{*found, std::nullopt});
      changed.push_back(!same);
    }
    cards = std::move(checked);
    unread = std::move(changed);
    // After the third read, an entry that changed again is returned with its new description and
    // nullopt rather than read a fourth time.
    if (reads == kListReads || std::find(unread.begin(), unread.end(), true) == unread.end()) {
      break;
    }
  }
  return cards;
}

}  // namespace disk_survey
