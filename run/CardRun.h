#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CKtCardPrep.h"
#include "CardFacts.h"
#include "CardPrepOptions.h"
#include "CardRecord.h"
#include "CardValues.h"
#include "FatFile.h"
#include "KtCardOpener.h"
#include "KtReadAhead.h"
#include "RunInputs.h"
#include "RunObserver.h"

class CKtBlockDevice;
class CKtExtraComponent;
class CKtFwComponent;
class KtCheckedCard;

// One card's run, as the options ask for it: open the card, show what it is, check the input
// files against it, hand every setting to the imaging engine and let it prepare the card (or
// report on it with -i, plan with -plan, or compare it with the plan with -verify). What it learns,
// the engine's phases (it is the engine's listener) and the libraries' messages go to the observer,
// as card `index`. Raises what ends the run (the caller tells the observer).
class CardRun : private CKtCardPrep::Listener {
 public:
  CardRun(const CardPrepOptions& options, KtCardName cardName, std::size_t index,
          KtCardOpener& opener, RunInputs& inputs, RunObserver& observer);

  // False when the card's run ended without failure but the card is not done: -verify on a
  // card that differs.
  bool Run();

  // The files this card gets in its first FAT partition: the -put files (read once for every
  // card), then the card's own.
  std::vector<FatFile> FilesToPut();

  // Records in the card values journal how the run of a card that took a row ended; nothing
  // for a card that took none. Raises what the journal raised.
  void FinishRow(bool done);

  // What the run has learned for the record, so far.
  const CardRecord& Record() const { return record_; }

 private:
  // Everything after the card is open: its lines, the input files, then the engine's run, its
  // plan or the -i report.
  bool PrepareCard(CKtBlockDevice& device);
  bool VerifyCard(CKtCardPrep& engine, CKtBlockDevice& device, CardFacts& drive);
  // Checks the firmware file and prints its lines (kept in the report); the extra blocks of
  // the firmware region.
  uint32_t CheckFirmware(uint32_t blockSize, CardFacts& drive);
  void CheckExtraImage();
  // How the input files are stored, for the reports.
  void DescribeInputs(const CKtFwComponent& firmwareFile, const CKtExtraComponent& extraFile,
                      CardFacts& drive) const;
  void ReportInfo(CKtCardPrep& engine, CKtBlockDevice& device, CardFacts& drive);
  void ReadBack(KtCheckedCard& card);
  // The engine's listener: its announcements go to the observer.
  void OnStart(int kind) override;
  void OnPhase(int phase) override;
  void RecordIdentity(CKtBlockDevice& device);
  void RecordFiles(const std::vector<FatFile>& files);
  void AddCardValues(CardValues& values, CKtCardPrep& engine, std::vector<FatFile>& files,
                     CardFacts& drive);

  const CardPrepOptions& options_;
  const KtCardName cardName_;
  KtCardOpener& opener_;
  const std::size_t index_;
  RunInputs& inputs_;
  RunObserver& observer_;
  // This card's reader of the extra image's data, held for the whole run so that the reading
  // waits for this card until it is done with the data or ends.
  std::unique_ptr<KtReadAhead::Reader> imageReader_;
  CardRecord record_;
  // The row this card took, and the values it took it from (none until then).
  CardValues* values_ = nullptr;
  std::size_t takenRow_ = 0;
};
