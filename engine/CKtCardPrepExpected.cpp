// What each planned write puts on the card, from the same records, table and firmware data the
// writing steps write, so that a card can be compared with a run without writing it.
#include <algorithm>
#include <stdexcept>

#include "BootRecords.h"
#include "CKtByteArray.h"
#include "CKtCardPrep.h"
#include "CKtFatPartitionFormatter.h"
#include "CKtFwComponent.h"
#include "EngineMessages.h"
#include "FatPlacement.h"
#include "FatSectorImages.h"
#include "kt_error.h"

namespace {

// `size` bytes of `bytes` at the start of `blocks` zero blocks.
PlannedBytes Padded(const uint8_t* bytes, std::size_t size, uint64_t blocks, uint32_t blockSize) {
  PlannedBytes planned;
  planned.bytes.assign(static_cast<std::size_t>(blocks) * blockSize, 0);
  std::copy_n(bytes, std::min(size, planned.bytes.size()), planned.bytes.begin());
  return planned;
}

}  // namespace

std::optional<PlannedBytes> CKtCardPrep::PlannedContents(const CardPlan& plan,
                                                         const CardPlan::Write& write) {
  const uint64_t blocks = write.blocks.count;
  switch (write.part) {
    case CardPlan::Part::Table: {
      PlannedBytes table = Padded(plannedTable.data(), plannedTable.size(), blocks, blockSize);
      table.firstByte = mbr::EntryOffset(0);
      return table;
    }
    case CardPlan::Part::Ldt: {
      const boot_records::LdtRecord record =
          boot_records::MakeLdtRecord(static_cast<uint32_t>(plan.records->dataStart));
      return Padded(record.data(), record.size(), blocks, blockSize);
    }
    case CardPlan::Part::Reserved:
      return Padded(nullptr, 0, blocks, blockSize);
    case CardPlan::Part::Config: {
      const CardPlan::Records& records = *plan.records;
      const auto firmwareBlocks = static_cast<uint32_t>(records.firmwareBlocks);
      const boot_records::ConfigBlock config =
          records.redundant ? boot_records::MakeRedundantConfigBlock(
                                  static_cast<uint32_t>(records.firstCopy), firmwareBlocks)
                            : boot_records::MakeSingleConfigBlock(
                                  static_cast<uint32_t>(records.dataStart), firmwareBlocks);
      return Padded(config.data(), config.size(), blocks, blockSize);
    }
    case CardPlan::Part::Firmware: {
      const CKtByteArray& data = FirmwareAfterSkip();
      return Padded(data.Data(), data.GetSize(), blocks, blockSize);
    }
    case CardPlan::Part::Fat:
      return PlannedFat(plan, write);
    case CardPlan::Part::File:
      return PlannedFile(plan, write);
    case CardPlan::Part::Extra:
      break;
  }
  return std::nullopt;
}

// The formatter's own image of the area it writes. A FAT32 volume's FSInfo sector and its
// backup keep a free-cluster count and a next-free hint the system updates; the FATs and the
// root folder change with every file written.
PlannedBytes CKtCardPrep::PlannedFat(const CardPlan& plan, const CardPlan::Write& write) {
  const bool first = !plan.fats.empty() && plan.fats.front().start == write.blocks.start;
  const FormattedArea area = first && putArea ? *putArea
                             : first          ? formatter->FirstPartitionArea()
                                              : formatter->SecondPartitionArea();
  PlannedBytes planned;
  planned.bytes = area.bytes;
  planned.bytes.resize(static_cast<std::size_t>(write.blocks.count) * blockSize, 0);
  planned.inUseFrom = static_cast<uint64_t>(area.reservedBlocks) * blockSize;
  // The time of the run in the entries of the files put: a later check cannot know it.
  planned.ignored = area.timeFields;
  if (area.type == FatType::kFat32) {
    for (const uint32_t sector :
         {fat_images::kFsInfoSector, fat_images::kBackupBootSector + fat_images::kFsInfoSector}) {
      const uint64_t at = static_cast<uint64_t>(sector) * blockSize + fat_images::kFsInfoFreeCount;
      planned.ignored.emplace_back(at, at + 8);  // the free-cluster count and next-free hint
    }
  }
  return planned;
}

std::optional<PlannedBytes> CKtCardPrep::PlannedFile(const CardPlan& plan,
                                                     const CardPlan::Write& write) {
  if (plan.fats.empty() || !putArea) {
    return std::nullopt;
  }
  for (const FatPlacedRun& run : putArea->runs) {
    if (plan.fats.front().start + uint64_t{run.firstBlock} == write.blocks.start) {
      PlannedBytes planned;
      planned.bytes = fat_placement::RunImage(run, blockSize);
      planned.ignored = run.timeFields;
      return planned;
    }
  }
  return std::nullopt;
}

const CKtByteArray& CKtCardPrep::FirmwareAfterSkip() {
  CKtByteArray& data = *firmware->GetData();
  if (settings.skipBytes != 0 && !firmwareSkipped) {
    if (static_cast<uint64_t>(settings.skipBytes) > data.GetSize()) {
      throw std::runtime_error(engine_text::kSkipTooBig);
    }
    ThrowIfError(data.RemoveAt(0, static_cast<uint32_t>(settings.skipBytes)));
    firmwareSkipped = true;
  }
  return data;
}
