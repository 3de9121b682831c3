#include "CKtCardPrep.h"

#include <stdexcept>

#include "CKtBlockDevice.h"
#include "CKtExtraComponent.h"
#include "CKtFatPartitionFormatter.h"
#include "CKtFwComponent.h"
#include "CardLayout.h"
#include "EngineMessages.h"

CKtCardPrep::Listener::~Listener() = default;

CKtCardPrep::no_firmware_room_error::~no_firmware_room_error() = default;

const char* CKtCardPrep::no_firmware_room_error::Text() const noexcept {
  return engine_text::kNoFirmwareRoom;
}

const char* CKtCardPrep::no_firmware_room_error::what() const noexcept { return Text(); }

CKtCardPrep::CKtCardPrep() = default;

CKtCardPrep::~CKtCardPrep() = default;

void CKtCardPrep::Configure(const Settings& value, CKtBlockDevice& blockDevice,
                            CKtFwComponent& firmwareFile, CKtExtraComponent& extraFile,
                            Listener* runListener) {
  settings = value;
  device = &blockDevice;
  blockSize = device->GetBlockSize();
  blockCount = device->GetBlockCount();
  firmware = &firmwareFile;
  extra = &extraFile;
  listener = runListener;
}

void CKtCardPrep::Run() {
  bootRecords.clear();
  CheckSettings();
  if (settings.imageMode || settings.rawMode) {
    WriteFirmware(0);
    return;
  }
  ReadMbr();
  const uint8_t* firmwareEntry = FindFirmwarePartitionEntry(mbrImage.data());
  const bool firmwareNamed = !FirmwareName().empty();
  const bool extraNamed = !ExtraName().empty();
  if (static_cast<uint64_t>(settings.skipBytes) > FirmwareBytes()) {
    throw std::runtime_error(engine_text::kSkipTooBig);
  }
  const UpdatePlan plan = PlanUpdate(firmwareEntry, firmwareNamed, extraNamed);
  if (plan.firmware) {
    UpdateFirmware(plan.firmwareEntry);
  }
  if (plan.extra) {
    WriteExtra(plan.thirdEntry.start);
  }
  if (!plan.firmware && !plan.extra) {
    RunFullLayout(extraNamed);
  }
  VerifyBootRecords();
}

void CKtCardPrep::CheckSettings() const {
  if (settings.rawOffset < 0 || settings.skipBytes < 0) {
    throw std::runtime_error(engine_text::kNegativeOffset);
  }
  if (settings.rawMode && blockSize != 0 && settings.rawOffset % blockSize != 0) {
    throw std::runtime_error(engine_text::kUnalignedOffset);
  }
}

LayoutContext CKtCardPrep::MakeLayoutContext() const {
  LayoutContext context;
  context.blockSize = blockSize;
  context.blockCount = blockCount;
  context.target = settings.target;
  context.redundantBoot = settings.redundantBoot;
  context.bcbBoot = settings.bcbBoot;
  context.firmwareBlocks = FirmwareBlocks();
  context.extraBlocks = settings.extraBlocks;
  context.extraRegionBlocks = ExtraRegionBlocks();
  context.firstPartitionMiB = settings.firstPartitionMiB;
  return context;
}

void CKtCardPrep::Notify(int phase) {
  if (listener != nullptr) {
    listener->OnPhase(phase);
  }
}

std::string CKtCardPrep::FirmwareName() const {
  std::string name;
  if (firmware != nullptr) {
    firmware->GetFileName(name);
  }
  return name;
}

std::string CKtCardPrep::ExtraName() const {
  std::string name;
  if (extra != nullptr) {
    extra->GetFileName(name);
  }
  return name;
}

uint64_t CKtCardPrep::FirmwareBytes() const {
  return firmware != nullptr ? firmware->GetSizeInBytes() : 0;
}

uint32_t CKtCardPrep::FirmwareBlocks() const {
  return firmware != nullptr ? static_cast<uint32_t>(firmware->GetSizeInBlocks(blockSize)) : 0;
}

uint32_t CKtCardPrep::ExtraRegionBlocks() const {
  return extra != nullptr ? static_cast<uint32_t>(extra->GetSizeInBlocks(blockSize)) : 0;
}
