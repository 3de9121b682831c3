#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CardPrepSettings.h"
#include "KtCardName.h"
#include "PutOption.h"

// What a run does with the card: prepares it (the default), reports on it (-i), or plans the
// run and writes nothing (-plan), or compares the card with what the run would write and
// writes nothing (-verify). -i wins over -verify and -plan, -verify over -plan, whichever
// comes first.
enum class RunMode { kRun, kReport, kPlan, kVerify };

// The options of one run as the command line gives them; a new tool starts from these values.
// Every member has an initializer, so that a value can name only the members it sets.
struct CardPrepOptions {
  std::string firmwarePath{};
  std::string extraImagePath{};
  // What the imaging engine is told, handed to it as it stands.
  CardPrepSettings engine{};
  RunMode mode = RunMode::kRun;
  int32_t extraKilobytes = -1;  // -1: not given
  // The card named by -d (a drive letter, a block device or a card image file); the last -d
  // given counts.
  std::optional<KtCardName> drive{};
  uint64_t imageSizeBytes = 0;  // 0: not given
  // -json: the report of -i or -plan as one JSON object instead of its lines.
  bool jsonReport = false;
  // -bmap: the block map of the extra image; -nobmap: a map beside it is not used.
  std::string blockMapPath{};
  bool ignoreBlockMap = false;
  // -list: the disks a card could be are listed instead of a run.
  bool listDisks = false;
  // -allow-fixed: a run that writes may take a fixed disk.
  bool allowFixedDisks = false;
  // -cards: several cards (devices or image files, drive letters on Windows), each prepared by
  // a run of its own, all at the same time; -d is then not given.
  std::vector<KtCardName> cards{};
  // -station: the card slots an unattended station watches, each card put in prepared by a
  // run of its own; -count: the number of cards done after which it stops (0: no limit).
  std::vector<KtCardName> slots{};
  uint32_t stationCount = 0;
  // -log: the file a record of each card's run is appended to.
  std::string logPath{};
  // -put: files put into the first FAT partition of a full layout, in the order given.
  std::vector<PutOption> puts{};
  // -card-values: the CSV of values given to the cards, one row each and never a row twice;
  // -put-template: files put with the card's row in them, in the order given;
  // -card-values-journal: the journal of the rows taken ("": FILE.used beside the CSV).
  std::string cardValuesPath{};
  std::vector<PutOption> putTemplates{};
  std::string cardValuesJournalPath{};

  bool operator==(const CardPrepOptions&) const = default;
};
