// The in-place update: the firmware inside the card's firmware partition and the extra image
// inside its third partition. Every check is made before the first write, so a refused
// update leaves the card as it was.
#include <stdexcept>

#include "BootRomProfile.h"
#include "CKtCardPrep.h"
#include "CKtExtraComponent.h"
#include "CardLayout.h"
#include "CardPlanBuilder.h"
#include "EngineMessages.h"

CKtCardPrep::UpdatePlan CKtCardPrep::PlanUpdate(const uint8_t* firmwareEntry, bool firmwareNamed,
                                                bool extraNamed) {
  UpdatePlan plan;
  if (settings.alwaysFormat) {
    return plan;
  }
  if (firmwareNamed && IsFirmwarePartitionValid()) {
    PlanFirmwareUpdate(firmwareEntry, plan);
  }
  if (extraNamed) {
    PlanExtraUpdate(plan);
  }
  // A named firmware that has no partition to go to is never dropped silently for the extra
  // image alone.
  if (plan.extra && firmwareNamed && !plan.firmware) {
    throw std::runtime_error(engine_text::kNoRomForFirmware);
  }
  return plan;
}

void CKtCardPrep::PlanFirmwareUpdate(const uint8_t* firmwareEntry, UpdatePlan& plan) {
  const uint32_t partitionBlocks = GetFirmwarePartitionBlockCount();
  // The JQ1 ROM judges the room by the first partition alone; a table without a firmware
  // entry still leaves no place to write to.
  if (partitionBlocks == 0 || firmwareEntry == nullptr) {
    throw no_firmware_room_error();
  }
  const mbr::PartitionEntry entry = mbr::ReadEntry(firmwareEntry);
  if (entry.count == 0) {
    throw no_firmware_room_error();
  }
  CheckEntryOnCard(entry);

  int64_t room = partitionBlocks;
  if (Profile().writesBootRecords && !settings.redundantBoot) {
    room -= layout::kReservedFirmwareBlocks + Profile().updateSpareBlocks;
  }
  const uint64_t available = room > 0 ? static_cast<uint64_t>(room) * blockSize : 0;
  uint64_t needed = FirmwareBytes();
  if (settings.redundantBoot) {
    needed = 2 * needed + (settings.bcbBoot ? 0 : blockSize);
  }
  if (available < needed) {
    throw std::runtime_error(engine_text::kNoRomForFirmware);
  }
  plan.firmware = true;
  plan.firmwareEntry = entry;
  // The copies as the run's plan will place them in this partition.
  PlanContext context = MakePlanContext();
  context.kind = CardPlan::Kind::Update;
  context.updateFirmware = true;
  context.firmwareEntry = entry;
  context.updateExtra = false;
  CheckFirmwareWithin(card_plan::Build(context), entry.start, entry.End(),
                      engine_text::kNoRomForFirmware);
}

void CKtCardPrep::PlanExtraUpdate(UpdatePlan& plan) {
  const uint64_t extraBlocksNeeded = extra->GetSizeInBlocks(blockSize);
  if (extraBlocksNeeded == 0) {
    throw std::runtime_error(engine_text::kWrongExtraFile);
  }
  mbr::PartitionEntry third;
  if (mbr::HasSignature(mbrImage.data())) {
    third = mbr::ReadEntry(mbrImage.data() + mbr::EntryOffset(2));
  }
  if (third.count != 0) {
    CheckEntryOnCard(third);
  }
  // Only an extra partition takes the image: a FAT partition in the third entry keeps its
  // file system.
  if (third.type != mbr::kTypeExtra || extraBlocksNeeded > third.count) {
    throw std::runtime_error(engine_text::kNoRomForExtra);
  }
  plan.extra = true;
  plan.thirdEntry = third;
}

void CKtCardPrep::CheckEntryOnCard(const mbr::PartitionEntry& entry) const {
  if (entry.count != 0 && (entry.start == 0 || entry.End() > blockCount)) {
    throw std::runtime_error(engine_text::kInvalidPartitionTable);
  }
}

void CKtCardPrep::UpdateFirmware() {
  if (listener != nullptr) {
    listener->OnStart(StartUpdate);
  }
  const CardPlan& plan = WritingPlan();
  WriteRecords(plan);
  WriteFirmware(card_plan::FirstCopy(plan));
}
