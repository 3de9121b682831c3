// The run sequence: open the card, show what it is, load and check the input files, hand every
// setting to the imaging engine and let it prepare the card (or report on it with -i).
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "CKtCardPrep.h"
#include "CKtDevicePath.h"
#include "CKtDriveLetter.h"
#include "CKtExtraComponent.h"
#include "CKtFwComponent.h"
#include "CKtNTScsiBlockDevice.h"
#include "CardPrepTool.h"
#include "KtBlankCard.h"
#include "KtDeviceIdentity.h"
#include "RunReports.h"
#include "ToolTexts.h"
#include "kt_error.h"

namespace {

constexpr uint64_t kMiB = 0x100000;

const char* YesNo(bool value) { return value ? tooltext::kYes : tooltext::kNo; }

}  // namespace

// The objects of a run live on this stack, made in this order and released in reverse: drive
// reference, block device, firmware file, extra image file; the engine only inside the inner
// guard. A failure leaves through the guard of Run(); the block device's destructor then
// closes the card.
void CardPrepTool::RunSequence() {
  const std::unique_ptr<CKtDeviceReference> reference = MakeDriveReference();
  if (planOnly && !infoOnly && ImageFileMissing()) {
    // A dry run creates nothing: it plans on the all-zero card the image file would be.
    KtBlankCard blankCard(reference.get(), imageSizeBytes);
    PrepareCard(blankCard, false, nullptr);
    return;
  }
  if (imageSizeBytes != 0 && ImageFileMissing()) {
    createdImagePath = devicePath;
  }
  CKtNTScsiBlockDevice blockDevice(reference.get(), storageFactory);
  blockDevice.OpenDrive();
  PrepareCard(blockDevice, blockDevice.IsRemovable(), &blockDevice);
  blockDevice.Close();
}

void CardPrepTool::PrepareCard(CKtBlockDevice& device, bool removable, CKtNTScsiBlockDevice* scsiDevice) {
  DriveReport report;
  report.drive = !devicePath.empty() ? devicePath : std::string(1, static_cast<char>(driveLetter));
  report.removable = removable;
  report.blockSize = device.GetBlockSize();
  report.blockCount = device.GetBlockCount();
  PrintDriveLines(report);
  const uint32_t blockSize = report.blockSize;

  CKtFwComponent firmwareFile(firmwarePath, "CKtFwComponent");
  const uint32_t extraBlocks = CheckFirmware(firmwareFile, blockSize, report);

  CKtExtraComponent extraFile(extraImagePath, "CKtFwComponent");
  if (!extraImagePath.empty() && extraFile.GetPaddedSize() == CKtExtraComponent::kPadding) {
    throw std::runtime_error(tooltext::kEmptyExtraFile);
  }
  CheckFirstPartition(report.blockCount, blockSize, firmwareFile.GetSizeInBlocks(blockSize));

  try {
    CKtCardPrep engine;
    Configure(engine, device, firmwareFile, extraFile, extraBlocks);
    if (infoOnly) {
      PrintInfo(engine, scsiDevice, report);
    } else if (planOnly) {
      const CardPlan plan = engine.Plan();
      std::fputs(jsonReport ? run_report::PlanJson(report, plan).c_str() : run_report::PlanLines(plan).c_str(),
                 stdout);
    } else {
      engine.Run();
      if (scsiDevice != nullptr) {
        scsiDevice->DismountVolume();
      }
      std::printf(tooltext::kDone);
    }
  } catch (const CKtCardPrep::no_firmware_room_error&) {
    if (jsonReport && planOnly && !infoOnly) {
      std::fputs(run_report::NoRoomJson(report).c_str(), stdout);
    } else {
      std::printf(tooltext::kNoFirmwareRoom);
    }
  }
}

bool CardPrepTool::ImageFileMissing() const {
  std::error_code error;
  return !devicePath.empty() &&
         std::filesystem::status(devicePath, error).type() == std::filesystem::file_type::not_found;
}

std::unique_ptr<CKtDeviceReference> CardPrepTool::MakeDriveReference() const {
  if (!devicePath.empty()) {
    return std::make_unique<CKtDevicePath>(devicePath, imageSizeBytes);
  }
  return std::make_unique<CKtDriveLetter>(static_cast<char>(driveLetter));
}

void CardPrepTool::PrintDriveLines(const DriveReport& report) const {
  if (jsonReport) {
    return;
  }
  if (!devicePath.empty()) {
    std::printf(tooltext::kDrivePathLine, devicePath.c_str());
  } else {
    std::printf(tooltext::kDriveLetterLine, static_cast<char>(driveLetter));
  }
  std::printf(tooltext::kRemovableLine, YesNo(report.removable));
  std::printf(tooltext::kBlockSizeLine, report.blockSize);
  std::printf(tooltext::kBlockCountLine, report.blockCount);
}

uint32_t CardPrepTool::CheckFirmware(CKtFwComponent& firmwareFile, uint32_t blockSize, DriveReport& report) const {
  if (firmwarePath.empty()) {
    return 0;
  }
  ThrowIfError(firmwareFile.GetErrorCode());
  const uint64_t bytes = firmwareFile.GetSizeInBytes();
  if (bytes == 0) {
    throw std::runtime_error(tooltext::kEmptyFirmwareFile);
  }
  report.hasFirmware = true;
  report.firmwareBytes = bytes;
  report.firmwareBlocks = firmwareFile.GetSizeInBlocks(blockSize);
  if (!jsonReport) {
    std::printf(tooltext::kFirmwareSizeLine, static_cast<uint32_t>(bytes),
                static_cast<uint32_t>(report.firmwareBlocks));
  }
  report.extraBlocks = ComputeExtraBlocks(blockSize, bytes);
  if (!jsonReport) {
    std::printf(tooltext::kExtraBlocksLine, report.extraBlocks);
  }
  return report.extraBlocks;
}

// The first FAT partition must be smaller than the card behind the firmware, -p or not. A
// negative -p compares as a huge size and is refused with the rest.
void CardPrepTool::CheckFirstPartition(uint32_t blockCount, uint32_t blockSize, uint64_t firmwareBlocks) const {
  const int64_t availableBlocks = static_cast<int64_t>(blockCount) - static_cast<int64_t>(firmwareBlocks);
  const uint64_t available = static_cast<uint64_t>(availableBlocks) * blockSize;
  const uint64_t requested = static_cast<uint64_t>(firstPartitionMiB) * kMiB;
  if (requested >= available) {
    throw std::runtime_error(tooltext::kFirstPartitionTooLarge);
  }
}

uint32_t CardPrepTool::ComputeExtraBlocks(uint32_t blockSize, uint64_t firmwareBytes) const {
  if (target == TargetKestal || target == TargetLoram) {
    return 0;
  }
  uint64_t extraBytes = 0;
  if (extraKilobytes == -1) {
    const uint64_t withBlocks = firmwareBytes + static_cast<uint32_t>(2 * blockSize);
    const uint64_t boundary = ((withBlocks - 1) / kMiB + 1) * kMiB;
    extraBytes = boundary - withBlocks;
  } else {
    // Validate keeps -x between -1 and 2097151, so the product is a non-negative 32-bit value.
    extraBytes = static_cast<uint64_t>(static_cast<int64_t>(extraKilobytes) * 1024);
  }
  if (extraBytes == 0 || blockSize == 0) {
    return 0;
  }
  return static_cast<uint32_t>((extraBytes - 1) / blockSize + 1);
}

void CardPrepTool::Configure(CKtCardPrep& engine, CKtBlockDevice& blockDevice, CKtFwComponent& firmwareFile,
                             CKtExtraComponent& extraFile, uint32_t extraBlocks) {
  engine.SetTarget(target);
  engine.SetListener(this);
  engine.SetBlockDevice(&blockDevice);
  engine.SetFirmware(&firmwareFile);
  engine.SetExtra(&extraFile);
  engine.SetAlwaysFormat(alwaysFormat);
  engine.SetFormatFat(!noFormat);
  engine.SetCeVersion(ceVersion);
  engine.SetExtraBlocks(extraBlocks);
  engine.SetImageMode(imageMode);
  engine.SetRedundantBoot(redundantBoot);
  engine.SetBcbBoot(bcbBoot);
  engine.rawMode = rawMode;
  engine.rawOffset = rawOffset;
  engine.skipBytes = skipBytes;
  engine.firstPartitionMiB = firstPartitionMiB;
}

// The card's state, then who the device says it is when it answers SCSI commands (a card
// reader does; an image file or a loop device does not, and nothing more is printed then).
void CardPrepTool::PrintInfo(CKtCardPrep& engine, CKtNTScsiBlockDevice* scsiDevice, DriveReport& report) const {
  report.firmwarePartitionValid = engine.IsFirmwarePartitionValid();
  if (report.firmwarePartitionValid) {
    report.firmwarePartitionBlocks = engine.GetFirmwarePartitionBlockCount();
  }
  if (scsiDevice != nullptr) {
    report.identity = QueryDeviceIdentity(*scsiDevice);
  }
  if (jsonReport) {
    std::fputs(run_report::InfoJson(report).c_str(), stdout);
    return;
  }
  std::printf(tooltext::kFirmwareValidLine, YesNo(report.firmwarePartitionValid));
  if (report.firmwarePartitionValid) {
    std::printf(tooltext::kFirmwareBlockCountLine, report.firmwarePartitionBlocks);
  }
  if (report.identity) {
    std::fputs(FormatDeviceIdentity(*report.identity).c_str(), stdout);
  }
}

void CardPrepTool::OnStart(int kind) {
  startKind = kind;
  writingBegun = true;
}

void CardPrepTool::OnPhase(int phase) {
  writingBegun = true;
  if (phase >= 0 && phase < static_cast<int>(std::size(tooltext::kPhaseLines))) {
    std::printf("%s", tooltext::kPhaseLines[phase]);
  }
}
