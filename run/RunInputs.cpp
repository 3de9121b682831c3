/*
 * Loads a run's input files on first request and gives every card the same outcome. The loading
 * getters take one mutex and go through Once, which keeps either the loaded object or the
 * exception. The Checked methods add their refusals on top, and CheckInputs calls them up front,
 * leaving the results cached for the cards. The image's data takes its own path: AddCards makes
 * one shared reading per batch with a reader per card, TakeImageReader hands a reader out, and
 * ExtraImageForCard joins it to a copy of the measured image. The record methods load nothing and
 * report what is known so far.
 */
#include "RunInputs.h"

#include <stdexcept>
#include <utility>

#include "KtDigest.h"
#include "KtErrorCodes.h"
#include "KtFileSource.h"
#include "KtInputError.h"
#include "RunTexts.h"
#include "kt_error.h"

namespace {

// The whole of a file named on the command line; raises KtInputError where it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  // The size is measured once, before reading: a read may return fewer bytes than asked and is
  // continued, a read of 0 before that size is reached is an error, and bytes added to the file
  // later are not read.
  KtFileSource source(path);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(source.Size()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t got = source.ReadAt(done, bytes.data() + done, bytes.size() - done);
    if (got == 0) {
      throw KtInputError(path, run_text::kPutSourceShrank);
    }
    done += got;
  }
  return bytes;
}

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The image's data is read a few pieces ahead of the slowest card.
constexpr std::size_t kReadAheadPieces = 4;

}  // namespace

RunInputs::RunInputs(const CardPrepOptions& options, std::size_t cards) : options_(options) {
  AddCards(cards);
}

void RunInputs::AddCards(std::size_t cards) {
  if (options_.extraImagePath.empty() || cards == 0) {
    return;
  }
  // The mutex is not recursive, and the opener given to Make below takes it again through
  // MeasuredExtraImage, so that opener must not run until this method has returned.
  const std::lock_guard<std::mutex> lock(mutex_);
  // A reading its cards have all let go of is done with; what it learned stays.
  std::erase_if(imageData_, [this](const std::shared_ptr<KtReadAhead>& data) {
    // The weak pointers in imageReadingOf_ do not count here, so a count of 1 means that
    // imageData_ is the last owner.
    if (data.use_count() > 1) {
      return false;
    }
    // The first digest learned is kept; a later reading does not replace it.
    if (!imageSha256_) {
      imageSha256_ = data->Sha256();
    }
    return true;
  });
  // The data is opened by the first card that writes it, from the image as measured then. Its
  // SHA-256 is for the log's records alone.
  std::shared_ptr<KtReadAhead> data = KtReadAhead::Make(
      [this]() -> std::unique_ptr<KtInputStream> { return MeasuredExtraImage().DataOpener()(); },
      CKtExtraComponent::kPieceBytes, kReadAheadPieces, cards,
      options_.logPath.empty() ? KtReadAhead::Digest::kNone : KtReadAhead::Digest::kSha256);
  // Both vectors grow by one per card, so the position is the card's number: after a first batch
  // of 2 cards (0 and 1), AddCards(1) makes card 2.
  for (std::size_t card = 0; card < cards; ++card) {
    imageReaders_.push_back(data->TakeReader());
    imageReadingOf_.push_back(data);
  }
  imageData_.push_back(std::move(data));
}

void RunInputs::CheckInputs(KtOutputSink& output) {
  if (!options_.firmwarePath.empty()) {
    CheckedFirmware();
  }
  if (!options_.extraImagePath.empty()) {
    // Checked before the block map is chosen, so an image that cannot be opened is refused with
    // its own failure line first.
    CheckedExtraImage(output);
    ExtraImageWithMap();
  }
  // The results are not needed here: the calls raise a bad input's failure now and leave good ones
  // cached.
  PutFiles();
  Values();
}

const CKtFwComponent& RunInputs::CheckedFirmware() {
  const CKtFwComponent& firmwareFile = LoadedFirmware();
  // The load error is raised before the size is looked at, so a file that failed to load is not
  // reported as empty.
  ThrowIfError(firmwareFile.GetErrorCode());
  if (firmwareFile.GetSizeInBytes() == 0) {
    throw std::runtime_error(run_text::kEmptyFirmwareFile);
  }
  return firmwareFile;
}

// One that cannot be opened (missing, a folder) is refused as the copy would refuse it.
const CKtExtraComponent& RunInputs::CheckedExtraImage(KtOutputSink& output) {
  const CKtExtraComponent& extraFile = MeasuredExtraImage();
  if (extraFile.GetErrorCode() == kt::kFailedOpenFile) {
    output.PrintWarning(extraFile.OpenFailureLine());
    throw kt_error(kt::kFailedOpenFile);
  }
  if (extraFile.GetSize() == 0) {
    throw std::runtime_error(run_text::kEmptyExtraFile);
  }
  return extraFile;
}

RunInputs::~RunInputs() = default;

template <typename Load>
void RunInputs::Once(bool& done, std::exception_ptr& failure, Load load) {
  // The caller must hold mutex_, which guards the flag and the kept exception. The flag is set
  // before the load runs, so a failed load is not tried again: its exception is stored and
  // rethrown below, to the first caller as well as later ones.
  if (!done) {
    done = true;
    try {
      load();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure != nullptr) {
    std::rethrow_exception(failure);
  }
}

const CKtFwComponent& RunInputs::LoadedFirmware() {
  const std::lock_guard<std::mutex> lock(mutex_);
  Once(firmwareLoaded_, firmwareFailure_, [this] {
    firmware_ = std::make_unique<CKtFwComponent>(options_.firmwarePath, "CKtFwComponent");
  });
  // Reached only when the load raised nothing, so the pointer is set. It is not replaced
  // afterwards, which keeps the reference valid once the lock is released.
  return *firmware_;
}

std::unique_ptr<CKtFwComponent> RunInputs::FirmwareForCard() {
  const CKtFwComponent& loaded = LoadedFirmware();
  return std::make_unique<CKtFwComponent>(loaded, "CKtFwComponent");
}

const CKtExtraComponent& RunInputs::MeasuredExtraImage() {
  const std::lock_guard<std::mutex> lock(mutex_);
  Once(extraMeasured_, extraFailure_, [this] {
    extraImage_ = std::make_unique<CKtExtraComponent>(options_.extraImagePath, "CKtExtraComponent");
  });
  return *extraImage_;
}

const CKtExtraComponent& RunInputs::ExtraImageWithMap() {
  // Called before the lock is taken because it locks the same mutex. It also raises a failed
  // measuring, so extraImage_ is set when the map is chosen.
  MeasuredExtraImage();
  const std::lock_guard<std::mutex> lock(mutex_);
  Once(mapChosen_, mapFailure_, [this] {
    extraImage_->ChooseBlockMap({options_.ignoreBlockMap, options_.blockMapPath});
  });
  return *extraImage_;
}

const std::vector<FatFile>& RunInputs::PutFiles() {
  const std::lock_guard<std::mutex> lock(mutex_);
  Once(putFilesRead_, putFilesFailure_, [this] {
    // A failure at the second file leaves the first in putFiles_, but no caller sees that partial
    // list, since Once raises the failure every time.
    for (const PutOption& put : options_.puts) {
      putFiles_.push_back({put.path, ReadWholeFile(put.source), put.source});
    }
  });
  return putFiles_;
}

CardValues* RunInputs::Values() {
  if (options_.cardValuesPath.empty()) {
    return nullptr;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  Once(valuesRead_, valuesFailure_, [this] {
    const std::string& csv = options_.cardValuesPath;
    // The CSV is parsed before a template is read, so its faults are raised first.
    CardValuesTable table = CardValuesTable::Parse(Text(ReadWholeFile(csv)), csv);
    std::vector<CardValues::Template> templates;
    for (const PutOption& put : options_.putTemplates) {
      templates.push_back({CardTemplate(Text(ReadWholeFile(put.source)), put.source), put.path});
    }
    values_ = std::make_unique<CardValues>(std::move(table), csv, std::move(templates),
                                           options_.cardValuesJournalPath.empty()
                                               ? CardValues::JournalBeside(csv)
                                               : options_.cardValuesJournalPath);
  });
  return values_.get();
}

std::unique_ptr<KtReadAhead::Reader> RunInputs::TakeImageReader(std::size_t card) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // A second call for the same card gets null, as the first moved the reader out; so does a number
  // beyond the cards added, or a run without an extra image.
  return card < imageReaders_.size() ? std::move(imageReaders_[card]) : nullptr;
}

std::unique_ptr<CKtExtraComponent> RunInputs::ExtraImageForCard(
    std::unique_ptr<KtReadAhead::Reader> reader) {
  const CKtExtraComponent& measured = ExtraImageWithMap();
  return std::make_unique<CKtExtraComponent>(measured, std::move(reader));
}

std::optional<RunInputs::Record> RunInputs::FirmwareRecord() {
  if (options_.firmwarePath.empty()) {
    return std::nullopt;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  // The pointer is tested besides the flag, because a load that raised leaves the flag set and
  // firmware_ null. The record then has the path, 0 bytes and no digest.
  if (!firmwareLoaded_ || firmware_ == nullptr || firmware_->GetErrorCode() != 0) {
    return Record{options_.firmwarePath, 0, std::nullopt};
  }
  // Computed on the first request and kept, so further cards' records do not hash the data again.
  if (!firmwareSha256_) {
    KtDigest digest(KtDigest::Kind::kSha256);
    CKtByteArray* data = firmware_->GetData();
    digest.Update(data->Data(), data->GetSize());
    firmwareSha256_ = digest.HexFinal();
  }
  return Record{options_.firmwarePath, firmware_->GetSizeInBytes(), firmwareSha256_};
}

std::optional<RunInputs::Record> RunInputs::ExtraImageRecord() {
  if (options_.extraImagePath.empty()) {
    return std::nullopt;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t bytes = extraMeasured_ && extraImage_ != nullptr ? extraImage_->GetSize() : 0;
  std::optional<std::string> sha256 = imageSha256_;
  // A digest kept from a released reading comes first, then that of the earliest reading here that
  // has one.
  for (const std::shared_ptr<KtReadAhead>& data : imageData_) {
    sha256 = sha256 ? sha256 : data->Sha256();
  }
  return Record{options_.extraImagePath, bytes, sha256};
}

std::optional<RunInputs::Record> RunInputs::ExtraImageRecord(std::size_t card) {
  // Called before locking, since it takes the same mutex itself.
  std::optional<Record> record = ExtraImageRecord();
  if (record) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::shared_ptr<KtReadAhead> reading =
        card < imageReadingOf_.size() ? imageReadingOf_[card].lock() : nullptr;
    if (reading != nullptr && reading->Sha256()) {
      record->sha256 = reading->Sha256();
    }
  }
  return record;
}
