// The card's regions, the MBR the engine writes, the reading of an existing block 0, and the
// full layout's order of steps.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "BootRomProfile.h"
#include "CKtBlockDevice.h"
#include "CKtByteArray.h"
#include "CKtCardPrep.h"
#include "CKtExtraComponent.h"
#include "CKtFatPartitionFormatter.h"
#include "CardLayout.h"
#include "CardPlanBuilder.h"
#include "EngineMessages.h"

namespace {

// Either pointer may be null, so a caller can ask for the start or the count alone.
void Store(const Region& region, uint32_t* start, uint32_t* count) {
  if (start != nullptr) {
    *start = region.start;
  }
  if (count != nullptr) {
    *count = region.count;
  }
}

}  // namespace

void CKtCardPrep::GetFirmwareRegion(uint32_t* start, uint32_t* count) {
  Store(layout::FirmwareRegion(MakeLayoutContext()), start, count);
}

void CKtCardPrep::GetExtraRegion(uint32_t* start, uint32_t* count) {
  Store(layout::ExtraRegion(MakeLayoutContext()), start, count);
}

void CKtCardPrep::GetFirstFatRegion(uint32_t* start, uint32_t* count) {
  Store(layout::FirstFatRegion(MakeLayoutContext()), start, count);
}

void CKtCardPrep::GetSecondFatRegion(uint32_t* start, uint32_t* count) {
  Store(layout::SecondFatRegion(MakeLayoutContext()), start, count);
}

// The device reads whole blocks, hence the temporary one. Of a 4096-byte block only the first 512
// bytes are kept.
void CKtCardPrep::ReadSectorZero(std::array<uint8_t, mbr::kSectorSize>& sector) {
  CKtByteArray block(blockSize);
  device->ReadBlock(0, block);
  sector.fill(0);
  std::copy_n(block.Data(), std::min<uint32_t>(blockSize, mbr::kSectorSize), sector.begin());
}

// Returns true even without a boot signature; a failed read can show only as an exception. Callers
// that need a signature test it themselves.
bool CKtCardPrep::ReadMbr() {
  ReadSectorZero(mbrImage);
  return true;
}

const uint8_t* CKtCardPrep::FindFirmwarePartitionEntry(const uint8_t* sector) {
  for (uint32_t index = 0; index < mbr::kEntryCount; ++index) {
    const uint8_t* entry = sector + mbr::EntryOffset(index);
    const uint8_t type = mbr::ReadEntry(entry).type;
    if (type == mbr::kTypeFirmware || type == Profile().firmwareType) {
      return entry;
    }
  }
  return nullptr;
}

bool CKtCardPrep::IsFirmwarePartitionValid() {
  ReadMbr();
  if (!mbr::HasSignature(mbrImage.data())) {
    return false;
  }
  if (Profile().roomBeforeFirstFat) {
    return true;  // that ROM has no firmware partition entry to look for
  }
  return FindFirmwarePartitionEntry(mbrImage.data()) != nullptr;
}

uint32_t CKtCardPrep::GetFirmwarePartitionBlockCount() {
  std::array<uint8_t, mbr::kSectorSize> sector{};
  ReadSectorZero(sector);
  if (!mbr::HasSignature(sector.data())) {
    return 0;
  }
  if (Profile().roomBeforeFirstFat) {
    // The room between the FAT start (block 256) and a FAT partition in the first entry; a
    // partition that starts at or below it leaves none.
    const uint32_t fatStart = Profile().fatStart;
    const mbr::PartitionEntry first = mbr::ReadEntry(sector.data() + mbr::EntryOffset(0));
    if (!mbr::IsFatType(first.type) || first.start <= fatStart) {
      return 0;
    }
    return first.start - fatStart;
  }
  const uint8_t* entry = FindFirmwarePartitionEntry(sector.data());
  return entry != nullptr ? mbr::ReadEntry(entry).count : 0;
}

void CKtCardPrep::MakeFirmwarePartitionEntry(uint8_t entry[16]) {
  mbr::MakeEntry(entry, Profile().firmwareType, layout::FirmwareRegion(MakeLayoutContext()),
                 blockCount);
}

void CKtCardPrep::MakeExtraPartitionEntry(uint8_t entry[16]) {
  mbr::MakeEntry(entry, mbr::kTypeExtra, layout::ExtraRegion(MakeLayoutContext()), blockCount);
}

void CKtCardPrep::BuildMbr(uint8_t* sector) {
  std::fill_n(sector, mbr::kSectorSize, uint8_t{0});
  mbr::PutSignature(sector);
  const BootRomProfile& profile = Profile();
  const bool twoFats = settings.firstPartitionMiB > 0;
  formatter->GetFirstPartitionEntry(sector + mbr::EntryOffset(profile.firstFatSlot));
  if (twoFats) {
    formatter->GetSecondPartitionEntry(sector + mbr::EntryOffset(profile.secondFatSlot));
  }
  if (profile.firmwareSlot) {
    MakeFirmwarePartitionEntry(sector + mbr::EntryOffset(*profile.firmwareSlot));
  }
  // A second FAT partition in the extra region's slot leaves the extra region undeclared.
  const bool extraSlotTaken = twoFats && profile.secondFatSlot == profile.extraSlot;
  if (extra != nullptr && extra->GetPaddedSize() != 0 && !extraSlotTaken) {
    MakeExtraPartitionEntry(sector + mbr::EntryOffset(profile.extraSlot));
  }
}

void CKtCardPrep::WriteMbr() {
  Notify(PhaseMbr);
  // The table Plan built; the first FAT partition as the formatter was given it.
  uint32_t fatStart;
  uint32_t fatCount;
  GetFirstFatRegion(&fatStart, &fatCount);
  device->UpdateDriveLayout(fatStart, fatCount);
  WriteBootRecord(0, plannedTable.data(), mbr::kSectorSize);
}

void CKtCardPrep::CheckFullLayout() {
  const LayoutContext context = MakeLayoutContext();
  layout::CheckFullLayout(context);
  const Region firmwareRegion = layout::FirmwareRegion(context);
  // The copies as the run's plan will place them in the region.
  PlanContext planContext = MakePlanContext();
  planContext.kind = CardPlan::Kind::FullLayout;
  CheckFirmwareWithin(card_plan::Build(planContext), firmwareRegion.start, firmwareRegion.End(),
                      engine_text::kFirmwareRegionTooSmall);
}

// Every check of a full layout before its first write: the regions fit the card, the extra
// image is counted in 64 bits, and the MBR and the FAT partitions' entries are computed, so
// a partition that cannot hold a file system stops the run while the card is untouched.
void CKtCardPrep::PlanFullLayout() {
  if (extra != nullptr && extra->GetSizeInBlocks(blockSize) > blockCount) {
    throw std::runtime_error(engine_text::kCardTooSmall);
  }
  CheckFullLayout();
  const bool twoFats = settings.firstPartitionMiB > 0;
  PrepareFirstFat();
  if (twoFats) {
    PrepareSecondFat();
  }
  plannedTable.fill(0);
  if (!settings.bcbBoot) {
    BuildMbr(plannedTable.data());
  } else if (settings.formatFat) {
    std::array<uint8_t, mbr::kSectorSize> probe{};
    formatter->GetFirstPartitionEntry(probe.data());
    if (twoFats) {
      formatter->GetSecondPartitionEntry(probe.data());
    }
  }
  PlanPutFiles();
}

void CKtCardPrep::RunFullLayout() {
  if (listener != nullptr) {
    listener->OnStart(StartFullLayout);
  }
  const CardPlan& plan = WritingPlan();
  WriteRecords(plan);
  WriteFirmware(card_plan::FirstCopy(plan));
  if (settings.formatFat) {
    FormatFirstFat();
    if (settings.firstPartitionMiB > 0) {
      FormatSecondFat();
    }
  }
  if (plan.writesTable) {
    WriteMbr();
  }
  if (plan.extra) {
    WriteExtra(static_cast<uint32_t>(plan.extra->start));
  }
}
