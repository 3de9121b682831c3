#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CKtExtraComponent.h"
#include "CKtFwComponent.h"
#include "CardPrepOptions.h"
#include "CardRecord.h"
#include "CardValues.h"
#include "FatFile.h"
#include "KtOutputSink.h"
#include "KtReadAhead.h"

// The input files of a run, read once for every card it prepares: the firmware file loaded
// into memory, the extra image measured and its block map chosen, and the image's data read
// once (KtReadAhead) for all the cards that write it, the slowest card setting the pace.
//
// Each is loaded when a card first asks for it, at the point of its run where a run of one card
// has always read it, so that a bad input is reported at the same place; a card that asks later
// gets what the first one got, the same failure included. A card gets components of its own
// (copies: the engine may change a card's firmware data), never the shared ones.
class RunInputs {
 public:
  // What a record of the run says of an input.
  using Record = InputRecord;

  // For `cards` cards, each of which takes its reader of the image's data (TakeImageReader)
  // before any card writes.
  RunInputs(const CardPrepOptions& options, std::size_t cards);
  RunInputs(const RunInputs&) = delete;
  RunInputs& operator=(const RunInputs&) = delete;
  ~RunInputs();

  // `cards` more cards, numbered on from those there are, which read the image's data once
  // between them (a reading of their own: the cards before may be well into theirs).
  void AddCards(std::size_t cards);

  // Every input checked as a card's run checks it, before any card: the firmware loaded and
  // not empty, the extra image there, not empty, its block map chosen. Raises the failure a
  // card's run would end with; the image's open failure line goes to `output` first.
  void CheckInputs(KtOutputSink& output);
  // The firmware file as loaded, checked: raises its load error, or the line of an empty file.
  const CKtFwComponent& CheckedFirmware();
  // The extra image as measured, checked: there (its open failure line to `output`, then
  // raised) and not empty.
  const CKtExtraComponent& CheckedExtraImage(KtOutputSink& output);

  // The firmware file as loaded (GetErrorCode tells a failed load); raises what loading raised.
  const CKtFwComponent& LoadedFirmware();
  // A card's own copy of it.
  std::unique_ptr<CKtFwComponent> FirmwareForCard();

  // The extra image as measured; raises what measuring raised.
  const CKtExtraComponent& MeasuredExtraImage();
  // Chooses the image's block map once (the options' -bmap and -nobmap); raises what choosing
  // raised, to every card that asks.
  const CKtExtraComponent& ExtraImageWithMap();
  // The reader of the image's data for card `card` (0 to cards - 1), once; the card keeps it
  // for its run and lets go of it when the run ends, whether it read the data or not.
  std::unique_ptr<KtReadAhead::Reader> TakeImageReader(std::size_t card);
  // A card's own image, reading through its reader.
  std::unique_ptr<CKtExtraComponent> ExtraImageForCard(std::unique_ptr<KtReadAhead::Reader> reader);

  // The files of -put, each SOURCE read once for all cards; raises the first that cannot be
  // read (KtInputError: its name and the system's reason), to every card that asks.
  const std::vector<FatFile>& PutFiles();

  // The card values of -card-values, their templates read and checked against the CSV's header
  // once for all cards; none without -card-values. Raises what reading or checking raised, to
  // every card that asks.
  CardValues* Values();

  // What the log records of each input; the firmware's digest is taken of the data as loaded.
  std::optional<Record> FirmwareRecord();
  std::optional<Record> ExtraImageRecord();
  // The same for card `card`: the digest of the reading that card wrote (a station reads the
  // image again for cards taken later, which may have been replaced in between).
  std::optional<Record> ExtraImageRecord(std::size_t card);

 private:
  // Runs `load` once; its exception is kept and raised again to every later caller.
  template <typename Load>
  void Once(bool& done, std::exception_ptr& failure, Load load);

  const CardPrepOptions& options_;
  std::mutex mutex_;
  std::unique_ptr<CKtFwComponent> firmware_;
  bool firmwareLoaded_ = false;
  std::exception_ptr firmwareFailure_;
  std::optional<std::string> firmwareSha256_;
  std::unique_ptr<CKtExtraComponent> extraImage_;
  bool extraMeasured_ = false;
  std::exception_ptr extraFailure_;
  bool mapChosen_ = false;
  std::exception_ptr mapFailure_;
  std::vector<FatFile> putFiles_;
  bool putFilesRead_ = false;
  std::exception_ptr putFilesFailure_;
  std::unique_ptr<CardValues> values_;
  bool valuesRead_ = false;
  std::exception_ptr valuesFailure_;
  // The readings of the image's data: one per AddCards, each kept until its cards are done
  // with it (its SHA-256, once known, kept for the records).
  std::vector<std::shared_ptr<KtReadAhead>> imageData_;
  std::optional<std::string> imageSha256_;
  std::vector<std::unique_ptr<KtReadAhead::Reader>> imageReaders_;  // by card
  std::vector<std::weak_ptr<KtReadAhead>> imageReadingOf_;          // by card
};
