/*
 * Decides what a run puts on the card, then directs the writing. Configure must come first; Plan
 * then checks the settings, picks direct write, update or full layout, and builds the CardPlan
 * from a context gathered out of the engine's fields. Run makes its own plan through Plan, stores
 * it in runPlan and starts the writing steps for its kind. Those fields are shared state, so the
 * order in which Plan fills them matters.
 */
#include "CKtCardPrep.h"

#include <stdexcept>

#include "BootRomProfile.h"
#include "CKtBlockDevice.h"
#include "CKtExtraComponent.h"
#include "CKtFatPartitionFormatter.h"
#include "CKtFwComponent.h"
#include "CardLayout.h"
#include "CardPlanBuilder.h"
#include "EngineMessages.h"
#include "KtImageCopy.h"

CKtCardPrep::Listener::~Listener() = default;

CKtCardPrep::no_firmware_room_error::~no_firmware_room_error() = default;

const char* CKtCardPrep::no_firmware_room_error::Text() const noexcept {
  return engine_text::kNoFirmwareRoom;
}

// Goes through the virtual Text(), so a class that overrides Text() changes both messages.
const char* CKtCardPrep::no_firmware_room_error::what() const noexcept { return Text(); }

CKtCardPrep::CKtCardPrep() = default;

// Defined here, where CKtFatPartitionFormatter is a complete type; the header only declares it,
// and the unique_ptr member needs the full type to delete it.
CKtCardPrep::~CKtCardPrep() = default;

// The settings are copied, but the device, both files and the listener are kept as plain pointers
// and must outlive their use here.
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

CardPlan CKtCardPrep::Plan() {
  bootRecords.clear();
  updatePlan = UpdatePlan();
  CheckSettings();
  // CheckSettings has already refused a negative skip, which this cast would turn into a huge
  // number. A skip equal to the file's length passes.
  if (static_cast<uint64_t>(settings.skipBytes) > FirmwareBytes()) {
    throw std::runtime_error(engine_text::kSkipTooBig);
  }
  plannedFiles.clear();
  plannedFileWrites.clear();
  putArea.reset();
  if (settings.imageMode || settings.rawMode) {
    runKind = CardPlan::Kind::DirectWrite;
    CheckPutFiles();
  } else {
    ReadMbr();
    const uint8_t* firmwareEntry = FindFirmwarePartitionEntry(mbrImage.data());
    // With neither part to be updated in place, the run falls back to a full layout.
    updatePlan = PlanUpdate(firmwareEntry, !FirmwareName().empty(), !ExtraName().empty());
    runKind = updatePlan.firmware || updatePlan.extra ? CardPlan::Kind::Update
                                                      : CardPlan::Kind::FullLayout;
    CheckPutFiles();
    if (runKind == CardPlan::Kind::FullLayout) {
      PlanFullLayout();
    }
  }
  // Must follow the choice of runKind and the update or layout planning, because MakePlanContext
  // reads their results from the fields.
  CardPlan plan = card_plan::Build(MakePlanContext());
  card_plan::Check(plan);
  // A block map the copy could not follow on this card is refused while the card is untouched.
  if (plan.extra) {
    if (const std::optional<KtBlockMap>& map = extra->GetBlockMap()) {
      KtImageCopy::CheckMapBlocks(*map, extra->GetBlockMapPath(), blockSize);
    }
  }
  return plan;
}

void CKtCardPrep::Run() {
  // Plan throws on a refusal, so no writing step below is reached with a plan that failed its
  // checks.
  runPlan = Plan();
  const CardPlan& plan = *runPlan;
  switch (plan.kind) {
    case CardPlan::Kind::DirectWrite:
      WriteFirmware(card_plan::FirstCopy(plan));
      // Leaves before VerifyBootRecords, which only the other two kinds reach.
      return;
    case CardPlan::Kind::Update:
      if (updatePlan.firmware) {
        UpdateFirmware();
      }
      if (plan.extra) {
        WriteExtra(static_cast<uint32_t>(plan.extra->start));
      }
      break;
    case CardPlan::Kind::FullLayout:
      RunFullLayout();
      break;
  }
  VerifyBootRecords();
}

const BootRomProfile& CKtCardPrep::Profile() const { return ProfileOf(settings.target); }

// Guards the writing steps: one called before Run has stored a plan throws instead of choosing
// blocks of its own.
const CardPlan& CKtCardPrep::WritingPlan() const {
  if (!runPlan) {
    throw std::logic_error("the card is written only by the plan Run made");
  }
  return *runPlan;
}

void CKtCardPrep::CheckSettings() const {
  if (settings.rawOffset < 0 || settings.skipBytes < 0) {
    throw std::runtime_error(engine_text::kNegativeOffset);
  }
  // With 512-byte blocks an offset of 1024 passes and 1000 is refused (remainder 488). The test
  // for 0 keeps the remainder from dividing by zero.
  if (settings.rawMode && blockSize != 0 && settings.rawOffset % blockSize != 0) {
    throw std::runtime_error(engine_text::kUnalignedOffset);
  }
}

LayoutContext CKtCardPrep::MakeLayoutContext() const {
  LayoutContext context;
  context.blockSize = blockSize;
  context.blockCount = blockCount;
  context.settings = settings;
  context.firmwareBlocks = FirmwareBlocks();
  context.extraRegionBlocks = ExtraRegionBlocks();
  return context;
}

PlanContext CKtCardPrep::MakePlanContext() const {
  PlanContext context;
  context.kind = runKind;
  context.layout = MakeLayoutContext();
  context.hasFirmware = firmware != nullptr;
  context.firmwareBytes = FirmwareBytes();
  if (const std::optional<WinCePlacement> placement = FindPlacement()) {
    context.placementBlock = placement->block;
  }
  context.files = plannedFiles;
  context.fileWrites = plannedFileWrites;
  context.updateFirmware = updatePlan.firmware;
  context.firmwareEntry = updatePlan.firmwareEntry;
  context.updateExtra = updatePlan.extra;
  context.thirdEntry = updatePlan.thirdEntry;
  if (runKind == CardPlan::Kind::FullLayout) {
    for (uint32_t slot = 0; slot < mbr::kEntryCount; ++slot) {
      const mbr::PartitionEntry entry =
          mbr::ReadEntry(plannedTable.data() + mbr::EntryOffset(slot));
      // Only an entry with type, start and count all zero counts as empty. The slot number goes
      // along, so with slots 0 and 3 in use the two rows still say 0 and 3.
      if (entry.type != 0 || entry.start != 0 || entry.count != 0) {
        context.table.push_back({slot, entry.type, entry.start, entry.count});
      }
    }
    // ExtraName() is empty when there is no extra component, so the pointer is not followed when
    // null.
    context.writesExtra = !ExtraName().empty() && extra->GetPaddedSize() != 0;
  } else {
    // Plan resets updatePlan at its start, so this is false for a direct write, which plans no
    // update.
    context.writesExtra = updatePlan.extra;
  }
  context.extraImageBytes = extra != nullptr ? extra->GetSize() : 0;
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
  // Without a firmware file the length is 0, so Plan refuses any skip above 0.
  return firmware != nullptr ? firmware->GetSizeInBytes() : 0;
}

uint32_t CKtCardPrep::FirmwareBlocks() const {
  return firmware != nullptr ? static_cast<uint32_t>(firmware->GetSizeInBlocks(blockSize)) : 0;
}

uint32_t CKtCardPrep::ExtraRegionBlocks() const {
  return extra != nullptr ? static_cast<uint32_t>(extra->GetSizeInBlocks(blockSize)) : 0;
}
