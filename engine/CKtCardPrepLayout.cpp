// The card's regions, the MBR the engine writes, the reading of an existing block 0, and the
// full layout's order of steps.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "CKtBlockDevice.h"
#include "CKtByteArray.h"
#include "CKtCardPrep.h"
#include "CKtExtraComponent.h"
#include "CKtFatPartitionFormatter.h"
#include "CardLayout.h"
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

// The lowest matching slot wins. The result points into the caller's sector and lives no longer
// than that buffer; the signature is not looked at.
const uint8_t* CKtCardPrep::FindFirmwarePartitionEntry(const uint8_t* sector) {
  for (uint32_t index = 0; index < mbr::kEntryCount; ++index) {
    const uint8_t* entry = sector + mbr::EntryOffset(index);
    const uint8_t type = mbr::ReadEntry(entry).type;
    if (type == mbr::kTypeFirmware ||
        (layout::IsWinCeTarget(settings.target) && type == mbr::kTypeWinCeFirmware)) {
      return entry;
    }
  }
  return nullptr;
}

// Refreshes mbrImage as a side effect, so entry pointers taken from it earlier now see the new
// contents.
bool CKtCardPrep::IsFirmwarePartitionValid() {
  ReadMbr();
  if (!mbr::HasSignature(mbrImage.data())) {
    return false;
  }
  if (settings.target == TargetJq1) {
    return true;  // that ROM revision has no firmware partition entry to look for
  }
  return FindFirmwarePartitionEntry(mbrImage.data()) != nullptr;
}

uint32_t CKtCardPrep::GetFirmwarePartitionBlockCount() {
  // A local sector leaves mbrImage, and pointers into it, unchanged.
  std::array<uint8_t, mbr::kSectorSize> sector{};
  ReadSectorZero(sector);
  if (!mbr::HasSignature(sector.data())) {
    return 0;
  }
  if (settings.target == TargetJq1) {
    // The room between block 256 and a FAT partition in the first entry; a partition that
    // starts at or below block 256 leaves none.
    const mbr::PartitionEntry first = mbr::ReadEntry(sector.data() + mbr::EntryOffset(0));
    if (!mbr::IsFatType(first.type) || first.start <= layout::kFirstFatStart) {
      return 0;
    }
    // With that boundary at 256, a FAT partition starting at 8448 leaves 8192 blocks.
    return first.start - layout::kFirstFatStart;
  }
  const uint8_t* entry = FindFirmwarePartitionEntry(sector.data());
  return entry != nullptr ? mbr::ReadEntry(entry).count : 0;
}

void CKtCardPrep::MakeFirmwarePartitionEntry(uint8_t entry[16]) {
  const uint8_t type =
      layout::IsWinCeTarget(settings.target) ? mbr::kTypeWinCeFirmware : mbr::kTypeFirmware;
  mbr::MakeEntry(entry, type, layout::FirmwareRegion(MakeLayoutContext()), blockCount);
}

void CKtCardPrep::MakeExtraPartitionEntry(uint8_t entry[16]) {
  mbr::MakeEntry(entry, mbr::kTypeExtra, layout::ExtraRegion(MakeLayoutContext()), blockCount);
}

// Needs a prepared formatter. Windows CE targets use slot 0 for firmware, 1 for the first FAT and
// 2 for either the second FAT or the extra region. Other targets use 0 for the first FAT, 1 for
// firmware, 2 for the extra region and 3 for the second FAT.
void CKtCardPrep::BuildMbr(uint8_t* sector) {
  std::fill_n(sector, mbr::kSectorSize, uint8_t{0});
  mbr::PutSignature(sector);
  const bool winCe = layout::IsWinCeTarget(settings.target);
  const bool twoFats = settings.firstPartitionMiB > 0;
  formatter->GetFirstPartitionEntry(sector + mbr::EntryOffset(winCe ? 1 : 0));
  if (twoFats) {
    // Default targets keep the extra region in entry 2 and declare the second FAT partition
    // in entry 3.
    formatter->GetSecondPartitionEntry(sector + mbr::EntryOffset(winCe ? 2 : 3));
  }
  // This target has no firmware entry, so the slot keeps its zeros.
  if (settings.target != TargetJq1) {
    MakeFirmwarePartitionEntry(sector + mbr::EntryOffset(winCe ? 0 : 1));
  }
  // A Windows CE card with two FAT partitions has already filled slot 2; an extra entry would
  // overwrite the second FAT's.
  if (extra != nullptr && extra->GetPaddedSize() != 0 && !(winCe && twoFats)) {
    MakeExtraPartitionEntry(sector + mbr::EntryOffset(2));
  }
}

void CKtCardPrep::WriteMbr() {
  Notify(PhaseMbr);
  std::array<uint8_t, mbr::kSectorSize> sector{};
  BuildMbr(sector.data());
  const Region fat = layout::FirstFatRegion(MakeLayoutContext());
  // Called before the sector is written, so block 0 ends with the bytes BuildMbr made, whatever
  // this call does to it.
  device->UpdateDriveLayout(fat.start, fat.count);
  WriteBootRecord(0, sector.data(), mbr::kSectorSize);
}

void CKtCardPrep::CheckFullLayout() {
  const LayoutContext context = MakeLayoutContext();
  layout::CheckFullLayout(context);
  const Region firmwareRegion = layout::FirmwareRegion(context);
  // Checks the position WriteFirmware(0) will really use, a Windows CE placement included, and the
  // room for both copies of a redundant run.
  CheckFirmwareWithin(FirmwarePosition(0), firmwareRegion.start, firmwareRegion.End(),
                      engine_text::kFirmwareRegionTooSmall);
}

void CKtCardPrep::RunFullLayout(bool extraNamed) {
  CheckFullLayout();
  if (listener != nullptr) {
    listener->OnStart(StartFullLayout);
  }
  const bool twoFats = settings.firstPartitionMiB > 0;
  // Must precede PrepareSecondFat and the probe, which work on the formatter it creates.
  PrepareFirstFat();
  if (twoFats) {
    PrepareSecondFat();
  }
  // The MBR and the FAT partitions' entries are computed once before the first write, so a
  // partition that cannot hold a file system stops the run while the card is untouched.
  std::array<uint8_t, mbr::kSectorSize> probe{};
  // With bcbBoot no MBR is written, so only the FAT entries are computed, and only if the
  // partitions will be formatted. The probe bytes are thrown away; what counts is whether
  // computing them throws.
  if (!settings.bcbBoot) {
    BuildMbr(probe.data());
  } else if (settings.formatFat) {
    formatter->GetFirstPartitionEntry(probe.data());
    if (twoFats) {
      formatter->GetSecondPartitionEntry(probe.data());
    }
  }

  if (!layout::IsWinCeTarget(settings.target) && !settings.redundantBoot) {
    // The LDT step comes first because it clears the reserved blocks, and the first of these is
    // where the config block goes. In the other order the config block would be zeroed again.
    WriteLdt(0);
    WriteConfigBlock(0, 0);
  }
  if (settings.redundantBoot) {
    WriteRedundantConfigBlock();
  }
  WriteFirmware(0);
  if (settings.formatFat) {
    FormatFirstFat();
    if (twoFats) {
      FormatSecondFat();
    }
  }
  // The MBR follows the firmware and FAT steps, so a failure in one of them ends the run before
  // the new table is written.
  if (!settings.bcbBoot) {
    WriteMbr();
  }
  // MakePlanContext decides writesExtra by the same kind of test; change both together, or the
  // plan and the run will differ.
  if (extraNamed && extra->GetPaddedSize() != 0) {
    WriteExtra(0);
  }
}
