// The firmware region: the LDT block, the reserved blocks, the config blocks and the firmware
// copies, and the direct writes of the image and raw modes.
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "BootRecords.h"
#include "BootRomProfile.h"
#include "CKtBlockDevice.h"
#include "CKtByteArray.h"
#include "CKtCardPrep.h"
#include "CKtFwComponent.h"
#include "EngineMessages.h"
#include "KtBlockMath.h"
#include "KtOutputSink.h"
#include "WinCePlacement.h"
#include "kt_error.h"

namespace {

// The plan's write of that part, which the run's step needs.
const CardPlan::Write& PlannedWrite(const CardPlan& plan, CardPlan::Part part) {
  const CardPlan::Write* write = card_plan::FindWrite(plan, part);
  if (write == nullptr) {
    throw std::logic_error("a write the plan does not hold");
  }
  return *write;
}

const CardPlan::Records& PlannedRecords(const CardPlan& plan) {
  if (!plan.records) {
    throw std::logic_error("boot records the plan does not hold");
  }
  return *plan.records;
}

}  // namespace

void CKtCardPrep::WriteRecords(const CardPlan& plan) {
  if (!plan.records) {
    return;
  }
  if (plan.records->redundant) {
    WriteRedundantConfigBlock();
    return;
  }
  const auto dataStart = static_cast<uint32_t>(plan.records->dataStart);
  WriteLdt(dataStart);
  WriteConfigBlock(static_cast<uint32_t>(PlannedWrite(plan, CardPlan::Part::Config).blocks.start),
                   dataStart);
}

void CKtCardPrep::WriteLdt(uint32_t dataStart) {
  const CardPlan& plan = WritingPlan();
  const uint64_t data = dataStart != 0 ? dataStart : PlannedRecords(plan).dataStart;
  Notify(PhaseLdt);
  if (const CardPlan::Write* ldt = card_plan::FindWrite(plan, CardPlan::Part::Ldt)) {
    const boot_records::LdtRecord record = boot_records::MakeLdtRecord(static_cast<uint32_t>(data));
    WriteBootRecord(static_cast<uint32_t>(ldt->blocks.start), record.data(),
                    static_cast<uint32_t>(record.size()));
  }
  // The config block's place and the reserved blocks behind it are zero until the config
  // block is written.
  const CKtByteArray zero(blockSize);
  device->WriteBlock(static_cast<uint32_t>(PlannedWrite(plan, CardPlan::Part::Config).blocks.start),
                     zero);
  const CardPlan::Blocks reserved = PlannedWrite(plan, CardPlan::Part::Reserved).blocks;
  for (uint64_t block = reserved.start; block < reserved.End(); ++block) {
    device->WriteBlock(static_cast<uint32_t>(block), zero);
  }
}

void CKtCardPrep::WriteConfigBlock(uint32_t partitionStart, uint32_t dataStart) {
  const CardPlan& plan = WritingPlan();
  const CardPlan::Records& records = PlannedRecords(plan);
  const uint64_t partition = partitionStart != 0
                                 ? partitionStart
                                 : PlannedWrite(plan, CardPlan::Part::Config).blocks.start;
  const uint64_t data = dataStart != 0 ? dataStart : records.dataStart;
  const boot_records::ConfigBlock config = boot_records::MakeSingleConfigBlock(
      static_cast<uint32_t>(data), static_cast<uint32_t>(records.firmwareBlocks));
  WriteBootRecord(static_cast<uint32_t>(partition), config.data(),
                  static_cast<uint32_t>(config.size()));
}

void CKtCardPrep::WriteRedundantConfigBlock() {
  const CardPlan& plan = WritingPlan();
  const CardPlan::Records& records = PlannedRecords(plan);
  const boot_records::ConfigBlock config = boot_records::MakeRedundantConfigBlock(
      static_cast<uint32_t>(records.firstCopy), static_cast<uint32_t>(records.firmwareBlocks));
  WriteBootRecord(static_cast<uint32_t>(PlannedWrite(plan, CardPlan::Part::Config).blocks.start),
                  config.data(), static_cast<uint32_t>(config.size()));
}

std::optional<WinCePlacement> CKtCardPrep::FindPlacement() const {
  const CKtByteArray none(0);
  return FindWinCePlacement(settings.target, FirmwareName(),
                            firmware != nullptr ? *firmware->GetData() : none);
}

void CKtCardPrep::PrintPlacement() const {
  if (const std::optional<WinCePlacement> placement = FindPlacement()) {
    char line[128];
    // The placement's text is itself the format string and receives the block number; output
    // beyond 127 characters is cut.
    std::snprintf(line, sizeof line, placement->line, placement->block);
    device->Output().PrintLine(line);
  }
}

void CKtCardPrep::CheckFirmwareWithin(const CardPlan& plan, uint64_t regionStart,
                                      uint64_t regionEnd, const char* refusal) const {
  if (plan.copies.empty()) {
    return;
  }
  const uint64_t position = plan.copies.front().firmware.start;
  const uint64_t blocks = plan.copies.size() * static_cast<uint64_t>(FirmwareBlocks());
  if (position < regionStart || position + blocks > regionEnd) {
    throw std::runtime_error(refusal);
  }
}

void CKtCardPrep::WriteFirmware(uint32_t dataStart) {
  const uint64_t position = dataStart != 0 ? dataStart : card_plan::FirstCopy(WritingPlan());
  PrintPlacement();
  Notify(PhaseFirmware);
  if (firmware == nullptr) {
    return;
  }
  const CKtByteArray& data = FirmwareAfterSkip();
  // The second copy lies right behind the first, as long as the file after the skip.
  const uint64_t remaining = data.GetSize();
  const uint64_t remainingBlocks = kt::BlocksFor(remaining, blockSize);
  const uint64_t lastCopy = settings.redundantBoot ? position + remainingBlocks : position;
  if (lastCopy + remainingBlocks > blockCount) {
    throw std::runtime_error(engine_text::kFirmwareBeyondCard);
  }
  WriteFirmwareCopy(static_cast<uint32_t>(position), data, remaining);
  if (settings.redundantBoot) {
    WriteFirmwareCopy(static_cast<uint32_t>(lastCopy), data, remaining);
  }
}

// Whole blocks go out in one call and a partial last block through a block-sized buffer. With
// 512-byte blocks, 1300 bytes make 2 full blocks and a tail of 276 bytes, read from offset 1024
// and written at position + 2.
void CKtCardPrep::WriteFirmwareCopy(uint32_t position, const CKtByteArray& data, uint64_t bytes) {
  const auto full = static_cast<uint32_t>(bytes / blockSize);
  const auto tail = static_cast<uint32_t>(bytes - static_cast<uint64_t>(full) * blockSize);
  if (full != 0) {
    device->WriteBlocks(position, full, data);
  }
  if (tail != 0) {
    CKtByteArray last(blockSize);
    ThrowIfError(data.GetBytes(last.Data(), tail, static_cast<uint32_t>(bytes - tail)));
    device->WriteBlock(position + full, last.Data());
  }
}
