#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "KtForwardingBlockDevice.h"
#include "KtWriteLog.h"

// The card as one run of the program sees it: every transfer passes to the card underneath,
// and on the way
// - each transfer goes in pieces of at most 1 MiB, and before each piece a request to stop
//   (kt::interruption) ends the run with "interrupted ..." (saying whether writing had begun);
// - just before the first write, a block device is probed for a counterfeit capacity
//   (KtCapacityProbe), and a card that holds fewer blocks than it reports is refused;
// - every written piece is logged with a digest (KtWriteLog), so that ReadBack can read all
//   of it back from the medium at the end of the run and compare: one read of what was
//   written (a piece that a later write covers in part is read once more, when that happens).
// Every other operation passes to the card underneath as it is. The card underneath keeps its
// own life: it is opened and closed by its owner.
class KtCheckedCard : public KtForwardingBlockDevice {
 public:
  struct Settings {
    bool probeCapacity = false;
  };

  // Probes the capacity of a card that is not an image file.
  explicit KtCheckedCard(CKtBlockDevice& card);
  KtCheckedCard(CKtBlockDevice& card, const Settings& settings);
  ~KtCheckedCard() override;

  using KtForwardingBlockDevice::ReadBlocks;
  using KtForwardingBlockDevice::WriteBlocks;
  void ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) override;
  void WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) override;

  // Reads every block written through this object back from the medium (past the page cache)
  // and compares it with what was written, piece by piece (at most 1 MiB each). Nothing when
  // all is as written; otherwise the first block of a piece that differs. A read that fails
  // (here or while writing, when an earlier piece is read again) is no difference: it raises
  // the card's own failure ("-36 Failed to read sector", a card that was removed).
  // `progress`, where given, is told after each piece that matched the bytes read back so far
  // and the bytes to read back in all.
  using Progress = std::function<void(uint64_t done, uint64_t total)>;
  std::optional<uint32_t> ReadBack(const Progress& progress = {});

  const KtWriteLog& GetWriteLog() const { return log_; }
  // Bytes written through this object, and read back from the medium to check them.
  uint64_t BytesWritten() const { return bytesWritten_; }
  uint64_t BytesReadBack() const { return bytesReadBack_; }

 private:
  // Raises "interrupted ..." when the user asked the run to stop.
  void CheckInterruption() const;
  void BeforeFirstWrite();
  uint32_t PieceBlocks();
  // Before a write of [first, first + count): an earlier write it covers only in part is read
  // back now and logged again for the blocks it keeps (its digest covered the whole of it).
  void KeepAround(uint32_t first, uint32_t count);

  Settings settings_;
  KtWriteLog log_;
  bool written_ = false;
  std::optional<uint32_t> failure_;  // found while logging, told by ReadBack
  uint64_t bytesWritten_ = 0;
  uint64_t bytesReadBack_ = 0;
};
