// The firmware region: the LDT block, the reserved blocks, the config blocks and the firmware
// copies, and the direct writes of the image and raw modes.
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "BootRecords.h"
#include "CKtBlockDevice.h"
#include "CKtByteArray.h"
#include "CKtCardPrep.h"
#include "CKtFwComponent.h"
#include "CardLayout.h"
#include "EngineMessages.h"
#include "KtBlockMath.h"
#include "KtOutputSink.h"
#include "WinCePlacement.h"
#include "kt_error.h"

// A dataStart of 0 selects the default, the first block behind the region's reserved blocks.
void CKtCardPrep::WriteLdt(uint32_t dataStart) {
  uint32_t start;
  GetFirmwareRegion(&start, nullptr);
  const uint32_t data = dataStart != 0 ? dataStart : start + layout::kReservedFirmwareBlocks;
  Notify(PhaseLdt);
  // This target gets no LDT record, but its reserved blocks are still cleared below.
  if (settings.target != TargetJq2) {
    const boot_records::LdtRecord record = boot_records::MakeLdtRecord(data);
    WriteBootRecord(boot_records::kLdtBlock, record.data(), static_cast<uint32_t>(record.size()));
  }
  const CKtByteArray zero(blockSize);
  // Clears the reserved blocks in ascending order up to the one before data: with 4 reserved
  // blocks and data at 1000, blocks 996 to 999. The data start must be at least the reserved
  // count, or the unsigned subtraction wraps.
  for (uint32_t before = layout::kReservedFirmwareBlocks; before > 0; --before) {
    device->WriteBlock(data - before, zero);
  }
}

// The two zero defaults are independent: both derive from the planned region, so giving only
// partitionStart does not move the data start.
void CKtCardPrep::WriteConfigBlock(uint32_t partitionStart, uint32_t dataStart) {
  uint32_t start;
  GetFirmwareRegion(&start, nullptr);
  const uint32_t partition = partitionStart != 0 ? partitionStart : start;
  const uint32_t data = dataStart != 0 ? dataStart : start + layout::kReservedFirmwareBlocks;
  const boot_records::ConfigBlock config =
      boot_records::MakeSingleConfigBlock(data, FirmwareBlocks());
  WriteBootRecord(partition, config.data(), static_cast<uint32_t>(config.size()));
}

void CKtCardPrep::WriteRedundantConfigBlock() {
  uint32_t start;
  GetFirmwareRegion(&start, nullptr);
  WriteRedundantConfigAt(start);
}

void CKtCardPrep::WriteRedundantConfigAt(uint32_t regionStart) {
  // With bcbBoot the config block lies in the card's last block and the first copy at the region's
  // start. Otherwise the config block takes the region's first block, so a region at 2048 has its
  // copy at 2049. FirmwarePosition must use the same offsets.
  const uint32_t firstCopy = settings.bcbBoot ? regionStart : regionStart + 1;
  const boot_records::ConfigBlock config =
      boot_records::MakeRedundantConfigBlock(firstCopy, FirmwareBlocks());
  WriteBootRecord(settings.bcbBoot ? blockCount - 1 : regionStart, config.data(),
                  static_cast<uint32_t>(config.size()));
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

// Later choices override earlier ones: the region's default, then dataStart, then a Windows CE
// placement, then the raw offset. A raw offset of 1048576 with 512-byte blocks gives block 2048.
uint64_t CKtCardPrep::FirmwarePosition(uint32_t dataStart) {
  uint32_t start;
  GetFirmwareRegion(&start, nullptr);
  uint64_t position = start + (settings.redundantBoot ? (settings.bcbBoot ? 0u : 1u)
                                                      : layout::kReservedFirmwareBlocks);
  if (dataStart != 0) {
    position = dataStart;
  }
  if (const std::optional<WinCePlacement> placement = FindPlacement()) {
    position = placement->block;
  }
  if (settings.rawMode && blockSize != 0) {
    position = static_cast<uint64_t>(settings.rawOffset) / blockSize;
  }
  return position;
}

uint64_t CKtCardPrep::FirmwareCopiesBlocks() const {
  return (settings.redundantBoot ? 2 : 1) * static_cast<uint64_t>(FirmwareBlocks());
}

void CKtCardPrep::CheckFirmwareWithin(uint64_t position, uint64_t regionStart, uint64_t regionEnd,
                                      const char* refusal) const {
  // The end is exclusive: 50 blocks in a region from 100 to 200 fit at 150 but not at 151.
  if (position < regionStart || position + FirmwareCopiesBlocks() > regionEnd) {
    throw std::runtime_error(refusal);
  }
}

void CKtCardPrep::WriteFirmware(uint32_t dataStart) {
  // Taken before the skip shortens the data, because the placement lookup is given that same data.
  const uint64_t position = FirmwarePosition(dataStart);
  PrintPlacement();
  Notify(PhaseFirmware);
  if (firmware == nullptr) {
    return;
  }
  CKtByteArray& data = *firmware->GetData();
  if (settings.skipBytes != 0) {
    if (static_cast<uint64_t>(settings.skipBytes) > data.GetSize()) {
      throw std::runtime_error(engine_text::kSkipTooBig);
    }
    // Removes the bytes from the array the component hands out, not from a local copy.
    ThrowIfError(data.RemoveAt(0, static_cast<uint32_t>(settings.skipBytes)));
  }
  // The second copy lies right behind the first, as long as the file after the skip.
  const uint64_t remaining = data.GetSize();
  const uint64_t remainingBlocks = kt::BlocksFor(remaining, blockSize);
  // The start of the last copy to be written, which is the first when there is only one. At
  // position 100 with 30 blocks, a redundant run has it at 130 and needs 160 blocks on the card.
  const uint64_t lastCopy = settings.redundantBoot ? position + remainingBlocks : position;
  // Compared in 64 bits; passing it also means the casts to 32 bits below lose nothing.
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
