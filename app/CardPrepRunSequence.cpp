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
#include "EngineMessages.h"
#include "KtBlankCard.h"
#include "KtCheckedCard.h"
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
  const bool imageFileMissing = options.imageSizeBytes != 0 && ImageFileMissing();
  if (options.planOnly && !options.infoOnly && imageFileMissing) {
    // A dry run creates nothing: it plans on the all-zero card the image file would be.
    KtBlankCard blankCard(reference.get(), options.imageSizeBytes);
    PrepareCard(blankCard);
    return;
  }
  if (imageFileMissing) {
    createdImagePath = options.devicePath;
  }
  CKtNTScsiBlockDevice blockDevice(reference.get(), storageFactory);
  // The report and the dry run only look: the card is opened for reading, nothing locked or
  // unmounted.
  const bool looksOnly = options.infoOnly || options.planOnly;
  blockDevice.OpenDrive(looksOnly ? KtOpenMode::kReadOnly : KtOpenMode::kWrite);
  PrepareCard(blockDevice);
  blockDevice.Close();
}

void CardPrepTool::PrepareCard(CKtBlockDevice& device) {
  DriveReport report;
  report.drive = !options.devicePath.empty()
                     ? options.devicePath
                     : std::string(1, static_cast<char>(options.driveLetter));
  report.removable = device.IsRemovable();
  report.blockSize = device.GetBlockSize();
  report.blockCount = device.GetBlockCount();
  PrintDriveLines(report);
  const uint32_t blockSize = report.blockSize;

  CKtFwComponent firmwareFile(options.firmwarePath, "CKtFwComponent");
  const uint32_t extraBlocks = CheckFirmware(firmwareFile, blockSize, report);

  CKtExtraComponent extraFile(options.extraImagePath, "CKtFwComponent");
  if (!options.extraImagePath.empty() && extraFile.GetPaddedSize() == CKtExtraComponent::kPadding) {
    throw std::runtime_error(tooltext::kEmptyExtraFile);
  }
  CheckFirstPartition(report.blockCount, blockSize, firmwareFile.GetSizeInBlocks(blockSize));

  if (!options.infoOnly && device.IsWriteProtected()) {
    throw std::runtime_error(tooltext::kWriteProtected);
  }

  try {
    // The engine reaches the card through the checked card: interruptions, the capacity probe
    // before the first write and the log of what was written for the read-back.
    KtCheckedCard card(device, {.probeCapacity = !IsImageFile()});
    CKtCardPrep engine;
    engine.Configure(EngineSettings(extraBlocks), card, firmwareFile, extraFile, this);
    if (options.infoOnly) {
      PrintInfo(engine, device, report);
    } else if (options.planOnly) {
      const CardPlan plan = engine.Plan();
      std::fputs(options.jsonReport ? run_report::PlanJson(report, plan).c_str()
                                    : run_report::PlanLines(plan).c_str(),
                 stdout);
    } else {
      engine.Run();
      ReadBack(card);
      device.DismountVolume();
      std::printf(tooltext::kDone);
    }
  } catch (const CKtCardPrep::no_firmware_room_error&) {
    if (options.jsonReport && options.planOnly && !options.infoOnly) {
      std::fputs(run_report::NoRoomJson(report).c_str(), stdout);
    } else {
      std::printf(tooltext::kNoFirmwareRoom);
    }
  }
}

bool CardPrepTool::ImageFileMissing() const {
  std::error_code error;
  return !options.devicePath.empty() && std::filesystem::status(options.devicePath, error).type() ==
                                            std::filesystem::file_type::not_found;
}

bool CardPrepTool::IsImageFile() const {
  std::error_code ignored;
  return !options.devicePath.empty() &&
         std::filesystem::is_regular_file(options.devicePath, ignored);
}

// Every block the run wrote, read back from the medium at the end, so that a later write that
// landed on an earlier region (a card that wraps) or a write the card dropped is seen.
void CardPrepTool::ReadBack(KtCheckedCard& card) {
  if (const std::optional<uint32_t> block = card.ReadBack()) {
    char where[32];
    std::snprintf(where, sizeof where, tooltext::kReadBackBlock, *block);
    throw std::runtime_error(std::string(engine_text::kReadBackVerifyFailure) + where);
  }
}

std::unique_ptr<CKtDeviceReference> CardPrepTool::MakeDriveReference() const {
  if (!options.devicePath.empty()) {
    return std::make_unique<CKtDevicePath>(options.devicePath, options.imageSizeBytes);
  }
  return std::make_unique<CKtDriveLetter>(static_cast<char>(options.driveLetter));
}

void CardPrepTool::PrintDriveLines(const DriveReport& report) const {
  if (options.jsonReport) {
    return;
  }
  if (!options.devicePath.empty()) {
    std::printf(tooltext::kDrivePathLine, options.devicePath.c_str());
  } else {
    std::printf(tooltext::kDriveLetterLine, static_cast<char>(options.driveLetter));
  }
  std::printf(tooltext::kRemovableLine, YesNo(report.removable));
  std::printf(tooltext::kBlockSizeLine, report.blockSize);
  std::printf(tooltext::kBlockCountLine, report.blockCount);
}

uint32_t CardPrepTool::CheckFirmware(CKtFwComponent& firmwareFile, uint32_t blockSize,
                                     DriveReport& report) const {
  if (options.firmwarePath.empty()) {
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
  report.extraBlocks = ComputeExtraBlocks(blockSize, bytes);
  if (!options.jsonReport) {
    std::printf(tooltext::kFirmwareSizeLine, static_cast<uint32_t>(bytes),
                static_cast<uint32_t>(report.firmwareBlocks));
    std::printf(tooltext::kExtraBlocksLine, report.extraBlocks);
  }
  return report.extraBlocks;
}

// The first FAT partition must be smaller than the card behind the firmware, -p or not. A
// negative -p compares as a huge size and is refused with the rest.
void CardPrepTool::CheckFirstPartition(uint32_t blockCount, uint32_t blockSize,
                                       uint64_t firmwareBlocks) const {
  const int64_t availableBlocks =
      static_cast<int64_t>(blockCount) - static_cast<int64_t>(firmwareBlocks);
  const uint64_t available = static_cast<uint64_t>(availableBlocks) * blockSize;
  const uint64_t requested = static_cast<uint64_t>(options.firstPartitionMiB) * kMiB;
  if (requested >= available) {
    throw std::runtime_error(tooltext::kFirstPartitionTooLarge);
  }
}

uint32_t CardPrepTool::ComputeExtraBlocks(uint32_t blockSize, uint64_t firmwareBytes) const {
  if (options.target == TargetKestal || options.target == TargetLoram) {
    return 0;
  }
  uint64_t extraBytes = 0;
  if (options.extraKilobytes == -1) {
    const uint64_t withBlocks = firmwareBytes + static_cast<uint32_t>(2 * blockSize);
    const uint64_t boundary = ((withBlocks - 1) / kMiB + 1) * kMiB;
    extraBytes = boundary - withBlocks;
  } else {
    // Validate keeps -x between -1 and 2097151, so the product is a non-negative 32-bit value.
    extraBytes = static_cast<uint64_t>(static_cast<int64_t>(options.extraKilobytes) * 1024);
  }
  if (extraBytes == 0 || blockSize == 0) {
    return 0;
  }
  return static_cast<uint32_t>((extraBytes - 1) / blockSize + 1);
}

CKtCardPrep::Settings CardPrepTool::EngineSettings(uint32_t extraBlocks) const {
  CKtCardPrep::Settings settings;
  settings.target = options.target;
  settings.alwaysFormat = options.alwaysFormat;
  settings.formatFat = !options.noFormat;
  settings.ceVersion = options.ceVersion;
  settings.imageMode = options.imageMode;
  settings.redundantBoot = options.redundantBoot;
  settings.bcbBoot = options.bcbBoot;
  settings.rawMode = options.rawMode;
  settings.rawOffset = options.rawOffset;
  settings.skipBytes = options.skipBytes;
  settings.firstPartitionMiB = options.firstPartitionMiB;
  settings.extraBlocks = extraBlocks;
  return settings;
}

// The card's state, then who the device says it is when it answers SCSI commands (a card
// reader does; an image file or a loop device does not, and nothing more is printed then),
// then the card's mounted file systems, if any: the report leaves them mounted.
void CardPrepTool::PrintInfo(CKtCardPrep& engine, CKtBlockDevice& device,
                             DriveReport& report) const {
  report.firmwarePartitionValid = engine.IsFirmwarePartitionValid();
  if (report.firmwarePartitionValid) {
    report.firmwarePartitionBlocks = engine.GetFirmwarePartitionBlockCount();
  }
  report.identity = QueryDeviceIdentity(device);
  report.mounted = device.MountedFileSystems();
  if (options.jsonReport) {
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
  std::string mounted;
  for (const KtDiskUse& use : report.mounted) {
    mounted += (mounted.empty() ? "" : tooltext::kListSeparator) + use.device +
               tooltext::kMountedOn + use.place;
  }
  if (!mounted.empty()) {
    std::printf(tooltext::kMountedPartitionsLine, mounted.c_str());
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
