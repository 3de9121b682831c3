#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Region.h"
#include "TargetKind.h"
#include "WinCePlacement.h"

class CKtByteArray;

// What the card's layout owes one boot ROM: where it looks for the firmware, which table slots
// it reads, which boot records it needs and how it judges the room for an update. The layout,
// the plan and the run read these fields instead of asking which ROM the card is for, so a new
// boot ROM is one more row of the table in BootRomProfile.cpp.
struct BootRomProfile {
  // Where a Windows CE image of the given name (in upper case) goes; nothing for other names.
  using PlacementRule = std::optional<WinCePlacement> (*)(const std::string& upperName,
                                                          const CKtByteArray& data);

  TargetKind target = TargetBoth;
  // The type of the firmware partition's entry the run writes; an existing entry of this type
  // or of the standard firmware type is the firmware partition of an update.
  uint8_t firmwareType = 0;
  // The table's slots; no firmware slot: the table carries no firmware entry.
  std::optional<uint32_t> firmwareSlot;
  uint32_t firstFatSlot = 0;
  uint32_t secondFatSlot = 0;
  uint32_t extraSlot = 0;  // left out when the second FAT partition takes it
  // The slot of the formatter's own table its first partition takes (the second the next).
  uint8_t formatterSlotBase = 0;
  // A firmware region at fixed blocks, with the FAT partitions from fatStart; none: the region
  // lies below the extra region and the FAT partitions start at block 256.
  std::optional<Region> fixedFirmwareRegion;
  uint32_t fatStart = 0;
  // The second FAT partition at a fixed block instead of right behind the first.
  std::optional<uint32_t> fixedSecondFatStart;
  // The single-copy boot records (config block and reserved blocks) and, with them, the LDT
  // block; the Windows CE ROMs read neither.
  bool writesBootRecords = true;
  bool writesLdt = true;
  // The firmware partition of an update is the room between block 256 and the FAT partition
  // in the first entry, not an entry of its own.
  bool roomBeforeFirstFat = false;
  // Blocks an update's single copy needs besides the reserved ones.
  uint32_t updateSpareBlocks = 0;
  // The firmware region grows by the extra blocks of -x (not a fixed region).
  bool addsExtraBlocks = true;
  PlacementRule placement = nullptr;
};

const BootRomProfile& ProfileOf(TargetKind target);
