#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "CardPlan.h"
#include "LayoutContext.h"
#include "PartitionTable.h"

// Everything the plan of a run depends on, as plain numbers: the card and layout settings,
// the kind of run the engine decided on, the firmware file, the partitions an in-place update
// writes into, the table a full layout writes and the extra image.
struct PlanContext {
  CardPlan::Kind kind = CardPlan::Kind::FullLayout;
  // The card, the settings of the run and the sizes; firmwareBlocks is the firmware file's size
  // in blocks before any skip.
  LayoutContext layout;

  bool hasFirmware = false;
  uint64_t firmwareBytes = 0;
  std::optional<uint32_t> placementBlock;  // the block a Windows CE file name selects

  // An in-place update: which of the card's partitions it writes into.
  bool updateFirmware = false;
  mbr::PartitionEntry firmwareEntry;
  bool updateExtra = false;
  mbr::PartitionEntry thirdEntry;

  // A full layout: the entries of the table it writes (slots without an entry left out).
  std::vector<CardPlan::Entry> table;

  // A full layout with files put: the files, and the writes of their clusters and folders.
  std::vector<CardPlan::PutFile> files;
  std::vector<CardPlan::Write> fileWrites;

  bool writesExtra = false;
  uint64_t extraImageBytes = 0;  // the image's measured size
};
