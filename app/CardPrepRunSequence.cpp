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
#include "KtCheckedCard.h"
#include "KtDeviceIdentity.h"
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
  CKtNTScsiBlockDevice blockDevice(reference.get(), storageFactory);
  // The report only looks: the card is opened for reading, nothing locked or unmounted.
  blockDevice.OpenDrive(options.infoOnly ? KtOpenMode::kReadOnly : KtOpenMode::kWrite);
  PrintDriveLines(blockDevice);
  const uint32_t blockSize = blockDevice.GetBlockSize();

  CKtFwComponent firmwareFile(options.firmwarePath, "CKtFwComponent");
  const uint32_t extraBlocks = CheckFirmware(firmwareFile, blockSize);

  CKtExtraComponent extraFile(options.extraImagePath, "CKtFwComponent");
  if (!options.extraImagePath.empty() && extraFile.GetPaddedSize() == CKtExtraComponent::kPadding) {
    throw std::runtime_error(tooltext::kEmptyExtraFile);
  }
  CheckFirstPartition(blockDevice.GetBlockCount(), blockSize,
                      firmwareFile.GetSizeInBlocks(blockSize));

  if (!options.infoOnly && blockDevice.IsWriteProtected()) {
    throw std::runtime_error(tooltext::kWriteProtected);
  }

  try {
    // The engine reaches the card through the checked card: interruptions, the capacity probe
    // before the first write and the log of what was written for the read-back.
    KtCheckedCard card(blockDevice, {.probeCapacity = !IsImageFile()});
    CKtCardPrep engine;
    engine.Configure(EngineSettings(extraBlocks), card, firmwareFile, extraFile, this);
    if (options.infoOnly) {
      PrintInfo(engine, blockDevice);
    } else {
      engine.Run();
      ReadBack(card);
      blockDevice.DismountVolume();
      std::printf(tooltext::kDone);
    }
  } catch (const CKtCardPrep::no_firmware_room_error&) {
    std::printf(tooltext::kNoFirmwareRoom);
  }
  blockDevice.Close();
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

void CardPrepTool::PrintDriveLines(CKtNTScsiBlockDevice& blockDevice) const {
  if (!options.devicePath.empty()) {
    std::printf(tooltext::kDrivePathLine, options.devicePath.c_str());
  } else {
    std::printf(tooltext::kDriveLetterLine, static_cast<char>(options.driveLetter));
  }
  std::printf(tooltext::kRemovableLine, YesNo(blockDevice.IsRemovable()));
  std::printf(tooltext::kBlockSizeLine, blockDevice.GetBlockSize());
  std::printf(tooltext::kBlockCountLine, blockDevice.GetBlockCount());
}

uint32_t CardPrepTool::CheckFirmware(CKtFwComponent& firmwareFile, uint32_t blockSize) const {
  if (options.firmwarePath.empty()) {
    return 0;
  }
  ThrowIfError(firmwareFile.GetErrorCode());
  const uint64_t bytes = firmwareFile.GetSizeInBytes();
  if (bytes == 0) {
    throw std::runtime_error(tooltext::kEmptyFirmwareFile);
  }
  std::printf(tooltext::kFirmwareSizeLine, static_cast<uint32_t>(bytes),
              static_cast<uint32_t>(firmwareFile.GetSizeInBlocks(blockSize)));
  const uint32_t extraBlocks = ComputeExtraBlocks(blockSize, bytes);
  std::printf(tooltext::kExtraBlocksLine, extraBlocks);
  return extraBlocks;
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
void CardPrepTool::PrintInfo(CKtCardPrep& engine, CKtNTScsiBlockDevice& blockDevice) {
  const bool valid = engine.IsFirmwarePartitionValid();
  std::printf(tooltext::kFirmwareValidLine, YesNo(valid));
  if (valid) {
    std::printf(tooltext::kFirmwareBlockCountLine, engine.GetFirmwarePartitionBlockCount());
  }
  if (const std::optional<KtDeviceIdentity> identity = QueryDeviceIdentity(blockDevice)) {
    std::fputs(FormatDeviceIdentity(*identity).c_str(), stdout);
  }
  std::string mounted;
  for (const KtDiskUse& use : blockDevice.MountedFileSystems()) {
    mounted += (mounted.empty() ? "" : tooltext::kListSeparator) + use.device +
               tooltext::kMountedOn + use.place;
  }
  if (!mounted.empty()) {
    std::printf(tooltext::kMountedPartitionsLine, mounted.c_str());
  }
}

void CardPrepTool::OnStart(int kind) { startKind = kind; }

void CardPrepTool::OnPhase(int phase) {
  if (phase >= 0 && phase < static_cast<int>(std::size(tooltext::kPhaseLines))) {
    std::printf("%s", tooltext::kPhaseLines[phase]);
  }
}
