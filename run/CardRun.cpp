#include "CardRun.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>

#include "CKtExtraComponent.h"
#include "CKtFwComponent.h"
#include "CardCheck.h"
#include "EngineMessages.h"
#include "FirmwareRegion.h"
#include "KtCheckedCard.h"
#include "KtDeviceIdentity.h"
#include "KtDigest.h"
#include "KtErrorCodes.h"
#include "RunTexts.h"

namespace {

KtCardUse CardUse(RunMode mode) {
  switch (mode) {
    case RunMode::kReport:
    case RunMode::kVerify:
      return KtCardUse::kReport;
    case RunMode::kPlan:
      return KtCardUse::kDryRun;
    case RunMode::kRun:
      break;
  }
  return KtCardUse::kWrite;
}

// Keeps what the engine and the checked card know for the record, however the run ends.
class RecordKeeper {
 public:
  RecordKeeper(CardRecord& record, CKtCardPrep& engine, KtCheckedCard& card)
      : record_(record), engine_(engine), card_(card) {}
  RecordKeeper(const RecordKeeper&) = delete;
  RecordKeeper& operator=(const RecordKeeper&) = delete;
  ~RecordKeeper() {
    record_.plan = engine_.GetRunPlan();
    record_.bytesWritten = card_.BytesWritten();
    record_.bytesReadBack = card_.BytesReadBack();
  }

 private:
  CardRecord& record_;
  CKtCardPrep& engine_;
  KtCheckedCard& card_;
};

}  // namespace

CardRun::CardRun(const CardPrepOptions& options, KtCardName cardName, std::size_t index,
                 KtCardOpener& opener, RunInputs& inputs, RunObserver& observer)
    : options_(options),
      cardName_(std::move(cardName)),
      opener_(opener),
      index_(index),
      inputs_(inputs),
      observer_(observer),
      imageReader_(inputs.TakeImageReader(index)) {
  record_.device = cardName_.Text();
  record_.verify = options_.mode == RunMode::kVerify;
}

// The objects of a run live on this stack, made in this order and released in reverse: the
// card (with the name that refers to it), firmware file, extra image file; the engine only
// inside the inner guard. A failure leaves through the caller's guard; the card's destructor
// then closes it.
bool CardRun::Run() {
  const auto start = std::chrono::steady_clock::now();
  struct Timer {
    CardRecord& record;
    std::chrono::steady_clock::time_point start;
    std::unique_ptr<KtReadAhead::Reader>& reader;
    ~Timer() {
      reader.reset();  // a card that ends lets go of the image's data at once
      record.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  } timer{record_, start, imageReader_};
  const std::unique_ptr<CKtBlockDevice> card =
      opener_.Open(cardName_, options_.imageSizeBytes, CardUse(options_.mode));
  card->SetOutput(observer_.Output(index_));
  const bool done = PrepareCard(*card);
  card->Close();
  record_.done = done;
  return done;
}

bool CardRun::PrepareCard(CKtBlockDevice& device) {
  CardFacts drive;
  drive.drive = cardName_.Text();
  drive.removable = device.IsRemovable();
  drive.blockSize = device.GetBlockSize();
  drive.blockCount = device.GetBlockCount();
  observer_.Drive(index_, drive);
  const uint32_t blockSize = drive.blockSize;
  record_.bytes = static_cast<uint64_t>(drive.blockCount) * blockSize;
  if (!options_.logPath.empty() || !options_.cardValuesPath.empty()) {
    RecordIdentity(device);
  }

  const uint32_t extraBlocks = CheckFirmware(blockSize, drive);
  CheckExtraImage();
  // -i reports on the card as it is: the files it would get are not read.
  std::vector<FatFile> files;
  if (options_.mode != RunMode::kReport) {
    files = FilesToPut();
  }
  if (!options_.logPath.empty()) {
    RecordFiles(files);
  }
  CardValues* const values = inputs_.Values();
  const std::unique_ptr<CKtFwComponent> firmwareFile = inputs_.FirmwareForCard();
  const std::unique_ptr<CKtExtraComponent> extraFile =
      inputs_.ExtraImageForCard(std::move(imageReader_));
  DescribeInputs(*firmwareFile, *extraFile, drive);
  firmware_region::CheckFirstPartition(drive.blockCount, blockSize,
                                       firmwareFile->GetSizeInBlocks(blockSize),
                                       options_.engine.firstPartitionMiB);

  if (options_.mode != RunMode::kReport && options_.mode != RunMode::kVerify &&
      device.IsWriteProtected()) {
    throw std::runtime_error(run_text::kWriteProtected);
  }

  try {
    // The engine reaches the card through the checked card: interruptions, the capacity probe
    // before the first write and the log of what was written for the read-back.
    KtCheckedCard card(device);
    CKtCardPrep::Settings settings = options_.engine;
    settings.extraBlocks = extraBlocks;
    CKtCardPrep engine;
    engine.Configure(settings, card, *firmwareFile, *extraFile, this);
    if (values != nullptr) {
      AddCardValues(*values, engine, files, drive);
    }
    engine.PutFiles(std::move(files));
    switch (options_.mode) {
      case RunMode::kReport:
        ReportInfo(engine, device, drive);
        break;
      case RunMode::kPlan:
        observer_.Plan(index_, drive, engine.Plan());
        break;
      case RunMode::kVerify:
        return VerifyCard(engine, device, drive);
      case RunMode::kRun: {
        const RecordKeeper keeper(record_, engine, card);
        engine.Run();
        ReadBack(card);
        device.DismountVolume();
        observer_.Done(index_);
        break;
      }
    }
  } catch (const CKtCardPrep::no_firmware_room_error&) {
    observer_.NoFirmwareRoom(index_, drive);
    if (options_.mode != RunMode::kVerify) {
      return true;
    }
    // An update that cannot be made has nothing to compare a card with: not a card that
    // matches.
    record_.message = run_text::kNothingToVerify;
    return false;
  }
  return true;
}

std::vector<FatFile> CardRun::FilesToPut() { return inputs_.PutFiles(); }

// The card's row of the card values and the templates rendered with it: a run takes the next
// free row now, before the first write (the journal's line is on the disk first); -plan shows
// the row it would take, taking none; -verify finds the row the journal recorded for the card's
// serial. -i uses none.
void CardRun::AddCardValues(CardValues& values, CKtCardPrep& engine, std::vector<FatFile>& files,
                            CardFacts& drive) {
  const CardValues::Card card{index_ + 1, cardName_.Text(), record_.serial.value_or(""),
                              record_.vendor.value_or(""), record_.product.value_or("")};
  JournalRow row;
  switch (options_.mode) {
    case RunMode::kReport:
      return;
    case RunMode::kPlan:
      row = values.Peek(card, index_);
      drive.cardValues = values.Record(row);
      break;
    case RunMode::kVerify:
      row = values.Recorded(card.serial);
      break;
    case RunMode::kRun: {
      // The plan's checks first, with the files of the row the card takes, while the journal
      // is locked: a card the run refuses all the same (an in-place update, files that do not
      // fit) takes no row, and the row checked is the row taken.
      row = values.Take(card, [&](const JournalRow& checked) {
        std::vector<FatFile> trial = files;
        for (FatFile& file : values.Files(checked)) {
          trial.push_back(std::move(file));
        }
        engine.PutFiles(std::move(trial));
        engine.Plan();
      });
      takenRow_ = row.row;
      values_ = &values;
      break;
    }
  }
  record_.cardValues = values.Record(row);
  for (FatFile& file : values.Files(row)) {
    files.push_back(std::move(file));
  }
  if (!options_.logPath.empty()) {
    RecordFiles(files);
  }
}

void CardRun::FinishRow(bool done) {
  if (values_ != nullptr) {
    values_->Finish(takenRow_, done);
  }
}

void CardRun::RecordFiles(const std::vector<FatFile>& files) {
  record_.files.clear();
  for (const FatFile& file : files) {
    KtDigest digest(KtDigest::Kind::kSha256);
    digest.Update(file.bytes.data(), file.bytes.size());
    record_.files.push_back({file.path, file.source, file.bytes.size(), digest.HexFinal()});
  }
}

// -verify: each planned region as read from the card against what the run would write there,
// through the card itself (not the checked card: nothing is written, nothing probed). Who the
// card says it is and what of it is mounted go with the verdict, as -i gives them.
bool CardRun::VerifyCard(CKtCardPrep& engine, CKtBlockDevice& device, CardFacts& drive) {
  const CardPlan plan = engine.Plan();
  const std::vector<RegionCheck> checks = card_check::Compare(engine, device, plan);
  std::size_t differing = 0;
  for (const RegionCheck& check : checks) {
    observer_.Region(index_, check);
    differing += check.firstDifference ? 1 : 0;
  }
  drive.identity = QueryDeviceIdentity(device);
  drive.mounted = device.MountedFileSystems();
  observer_.Verdict(index_, drive, plan, differing, checks.size());
  record_.plan = plan;
  record_.checks = checks;
  return differing == 0;
}

// Who the card is, for the record: what it answers to INQUIRY (a card reader does) and the
// serial number the system knows it by.
void CardRun::RecordIdentity(CKtBlockDevice& device) {
  if (const std::optional<KtDeviceIdentity> identity = QueryDeviceIdentity(device)) {
    record_.vendor = identity->vendor;
    record_.product = identity->product;
  }
  record_.serial = device.SerialNumber();
}

// Every block the run wrote, read back from the medium at the end, so that a later write that
// landed on an earlier region (a card that wraps) or a write the card dropped is seen.
void CardRun::ReadBack(KtCheckedCard& card) {
  const auto progress = [this](uint64_t done, uint64_t total) {
    observer_.ReadingBack(index_, done, total);
  };
  if (const std::optional<uint32_t> block = card.ReadBack(progress)) {
    char where[32];
    std::snprintf(where, sizeof where, run_text::kReadBackBlock, *block);
    throw std::runtime_error(std::string(engine_text::kReadBackVerifyFailure) + where);
  }
}

uint32_t CardRun::CheckFirmware(uint32_t blockSize, CardFacts& drive) {
  if (options_.firmwarePath.empty()) {
    return 0;
  }
  const CKtFwComponent& firmwareFile = inputs_.CheckedFirmware();
  const uint64_t bytes = firmwareFile.GetSizeInBytes();
  drive.hasFirmware = true;
  drive.firmwareBytes = bytes;
  drive.firmwareBlocks = firmwareFile.GetSizeInBlocks(blockSize);
  drive.extraBlocks = firmware_region::ExtraBlocks(options_.engine.target, blockSize, bytes,
                                                   options_.extraKilobytes);
  observer_.Firmware(index_, drive);
  return drive.extraBlocks;
}

// A named extra image must be there and hold something, before anything is written.
void CardRun::CheckExtraImage() {
  if (!options_.extraImagePath.empty()) {
    inputs_.CheckedExtraImage(observer_.Output(index_));
  }
}

void CardRun::DescribeInputs(const CKtFwComponent& firmwareFile, const CKtExtraComponent& extraFile,
                             CardFacts& drive) const {
  drive.firmwareFormat = firmwareFile.GetFormat();
  drive.hasExtraImage = !options_.extraImagePath.empty();
  drive.extraFormat = extraFile.GetFormat();
  drive.extraImageBytes = extraFile.GetSize();
  if (const std::optional<KtBlockMap>& map = extraFile.GetBlockMap()) {
    drive.blockMapPath = extraFile.GetBlockMapPath();
    drive.mappedBytes = map->MappedBytes();
  }
}

// What -i reports: the card's firmware partition, who the device says it is when it answers
// SCSI commands (a card reader does; an image file or a loop device does not), and the card's
// mounted file systems, which the report leaves mounted.
void CardRun::ReportInfo(CKtCardPrep& engine, CKtBlockDevice& device, CardFacts& drive) {
  drive.firmwarePartitionValid = engine.IsFirmwarePartitionValid();
  if (drive.firmwarePartitionValid) {
    drive.firmwarePartitionBlocks = engine.GetFirmwarePartitionBlockCount();
  }
  drive.identity = QueryDeviceIdentity(device);
  drive.mounted = device.MountedFileSystems();
  observer_.Info(index_, drive);
}

void CardRun::OnStart(int kind) { observer_.Start(index_, kind); }

void CardRun::OnPhase(int phase) { observer_.Phase(index_, phase); }
