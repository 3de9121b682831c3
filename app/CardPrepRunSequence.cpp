// The run sequence: open the card, show what it is, load and check the input files, hand every
// setting to the imaging engine and let it prepare the card (or report on it with -i).
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CKtCardPrep.h"
#include "CKtExtraComponent.h"
#include "CKtFwComponent.h"
#include "CardPrepTool.h"
#include "EngineMessages.h"
#include "KtCheckedCard.h"
#include "KtDeviceIdentity.h"
#include "KtErrorCodes.h"
#include "ToolTexts.h"
#include "kt_error.h"

namespace {

constexpr uint64_t kMiB = 0x100000;

KtCardUse CardUse(RunMode mode) {
  switch (mode) {
    case RunMode::kReport:
      return KtCardUse::kReport;
    case RunMode::kPlan:
      return KtCardUse::kDryRun;
    case RunMode::kRun:
      break;
  }
  return KtCardUse::kWrite;
}

}  // namespace

// The objects of a run live on this stack, made in this order and released in reverse: the
// card (with the name that refers to it), firmware file, extra image file; the engine only
// inside the inner guard. A failure leaves through the guard of Run(); the card's destructor
// then closes it.
void CardPrepTool::RunSequence() {
  cardOpener->AllowFixedDisks(options.allowFixedDisks);
  const std::unique_ptr<CKtBlockDevice> card =
      cardOpener->Open(CardName(), options.imageSizeBytes, CardUse(options.mode));
  card->SetOutput(*report);
  PrepareCard(*card);
  card->Close();
}

void CardPrepTool::ListDisks() {
  cardOpener->AllowFixedDisks(options.allowFixedDisks);
  std::vector<ListedCard> cards;
  for (KtListedDisk& disk : cardOpener->ListDisks()) {
    ListedCard card{std::move(disk), std::nullopt};
    if (card.disk.medium) {
      card.firmwarePartition = ReadFirmwarePartition(card.disk.path);
    }
    cards.push_back(std::move(card));
  }
  report->List(cards);
}

// The disk opened for reading only, as -i opens it (nothing locked, unmounted or re-read), and
// its first block read as -i reads it. A disk that cannot be opened (no permission, the
// system's own disk) is left unread.
std::optional<bool> CardPrepTool::ReadFirmwarePartition(const std::string& path) {
  try {
    const std::unique_ptr<CKtBlockDevice> card = cardOpener->Open(path, 0, KtCardUse::kReport);
    CKtFwComponent noFirmware("", "CKtFwComponent");
    CKtExtraComponent noExtraImage("", "CKtExtraComponent");
    CKtCardPrep engine;
    engine.Configure(options.engine, *card, noFirmware, noExtraImage, nullptr);
    const bool valid = engine.IsFirmwarePartitionValid();
    card->Close();
    return valid;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string CardPrepTool::CardName() const {
  return !options.devicePath.empty() ? options.devicePath
                                     : std::string(1, static_cast<char>(options.driveLetter));
}

void CardPrepTool::PrepareCard(CKtBlockDevice& device) {
  DriveReport drive;
  drive.drive = CardName();
  drive.removable = device.IsRemovable();
  drive.blockSize = device.GetBlockSize();
  drive.blockCount = device.GetBlockCount();
  report->Drive(drive);
  const uint32_t blockSize = drive.blockSize;

  CKtFwComponent firmwareFile(options.firmwarePath, "CKtFwComponent");
  const uint32_t extraBlocks = CheckFirmware(firmwareFile, blockSize, drive);

  CKtExtraComponent extraFile(options.extraImagePath, "CKtExtraComponent");
  CheckExtraImage(extraFile);
  extraFile.ChooseBlockMap({options.ignoreBlockMap, options.blockMapPath});
  DescribeInputs(firmwareFile, extraFile, drive);
  CheckFirstPartition(drive.blockCount, blockSize, firmwareFile.GetSizeInBlocks(blockSize));

  if (options.mode != RunMode::kReport && device.IsWriteProtected()) {
    throw std::runtime_error(tooltext::kWriteProtected);
  }

  try {
    // The engine reaches the card through the checked card: interruptions, the capacity probe
    // before the first write and the log of what was written for the read-back.
    KtCheckedCard card(device);
    CKtCardPrep::Settings settings = options.engine;
    settings.extraBlocks = extraBlocks;
    CKtCardPrep engine;
    engine.Configure(settings, card, firmwareFile, extraFile, this);
    switch (options.mode) {
      case RunMode::kReport:
        ReportInfo(engine, device, drive);
        break;
      case RunMode::kPlan:
        report->Plan(drive, engine.Plan());
        break;
      case RunMode::kRun:
        engine.Run();
        ReadBack(card);
        device.DismountVolume();
        report->Done();
        break;
    }
  } catch (const CKtCardPrep::no_firmware_room_error&) {
    report->NoFirmwareRoom(drive);
  }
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

uint32_t CardPrepTool::CheckFirmware(CKtFwComponent& firmwareFile, uint32_t blockSize,
                                     DriveReport& drive) {
  if (options.firmwarePath.empty()) {
    return 0;
  }
  ThrowIfError(firmwareFile.GetErrorCode());
  const uint64_t bytes = firmwareFile.GetSizeInBytes();
  if (bytes == 0) {
    throw std::runtime_error(tooltext::kEmptyFirmwareFile);
  }
  drive.hasFirmware = true;
  drive.firmwareBytes = bytes;
  drive.firmwareBlocks = firmwareFile.GetSizeInBlocks(blockSize);
  drive.extraBlocks = ComputeExtraBlocks(blockSize, bytes);
  report->Firmware(drive);
  return drive.extraBlocks;
}

// A named extra image must be there and hold something. One that cannot be opened (missing, a
// folder) is refused as the copy would refuse it, before anything is written.
void CardPrepTool::CheckExtraImage(CKtExtraComponent& extraFile) {
  if (options.extraImagePath.empty()) {
    return;
  }
  if (extraFile.GetErrorCode() == kt::kFailedOpenFile) {
    report->PrintWarning(extraFile.OpenFailureLine());
    throw kt_error(kt::kFailedOpenFile);
  }
  if (extraFile.GetSize() == 0) {
    throw std::runtime_error(tooltext::kEmptyExtraFile);
  }
}

void CardPrepTool::DescribeInputs(const CKtFwComponent& firmwareFile,
                                  const CKtExtraComponent& extraFile, DriveReport& drive) const {
  drive.firmwareFormat = firmwareFile.GetFormat();
  drive.hasExtraImage = !options.extraImagePath.empty();
  drive.extraFormat = extraFile.GetFormat();
  drive.extraImageBytes = extraFile.GetSize();
  if (const std::optional<KtBlockMap>& map = extraFile.GetBlockMap()) {
    drive.blockMapPath = extraFile.GetBlockMapPath();
    drive.mappedBytes = map->MappedBytes();
  }
}

// The first FAT partition must be smaller than the card behind the firmware, -p or not. A
// negative -p compares as a huge size and is refused with the rest.
void CardPrepTool::CheckFirstPartition(uint32_t blockCount, uint32_t blockSize,
                                       uint64_t firmwareBlocks) const {
  const int64_t availableBlocks =
      static_cast<int64_t>(blockCount) - static_cast<int64_t>(firmwareBlocks);
  const uint64_t available = static_cast<uint64_t>(availableBlocks) * blockSize;
  const uint64_t requested = static_cast<uint64_t>(options.engine.firstPartitionMiB) * kMiB;
  if (requested >= available) {
    throw std::runtime_error(tooltext::kFirstPartitionTooLarge);
  }
}

uint32_t CardPrepTool::ComputeExtraBlocks(uint32_t blockSize, uint64_t firmwareBytes) const {
  if (options.engine.target == TargetKestal || options.engine.target == TargetLoram) {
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

// What -i reports: the card's firmware partition, who the device says it is when it answers
// SCSI commands (a card reader does; an image file or a loop device does not), and the card's
// mounted file systems, which the report leaves mounted.
void CardPrepTool::ReportInfo(CKtCardPrep& engine, CKtBlockDevice& device, DriveReport& drive) {
  drive.firmwarePartitionValid = engine.IsFirmwarePartitionValid();
  if (drive.firmwarePartitionValid) {
    drive.firmwarePartitionBlocks = engine.GetFirmwarePartitionBlockCount();
  }
  drive.identity = QueryDeviceIdentity(device);
  drive.mounted = device.MountedFileSystems();
  report->Info(drive);
}

void CardPrepTool::OnStart(int kind) { startKind = kind; }

void CardPrepTool::OnPhase(int phase) { report->Phase(phase); }
