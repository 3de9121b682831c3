#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "CKtBlockDevice.h"
#include "KtAlignedBuffer.h"

// The card as the engine's copy of the extra image sees it during -verify: each write is read
// from the card at the same blocks and compared instead of written; the card is never written.
// It passes for a card, not an image file, so a block map's gaps are passed over as on a card.
// Progress of the copy goes nowhere: its output channel is its own, and silent.
class ComparingDevice final : public CKtBlockDevice {
 public:
  explicit ComparingDevice(CKtBlockDevice& card);

  uint32_t GetBlockSize() override;
  uint32_t GetBlockCount() override;
  void Open() override {}
  void Close() override {}
  bool IsOpen() override { return true; }
  void ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) override;
  void WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) override;
  using CKtBlockDevice::ReadBlocks;
  using CKtBlockDevice::WriteBlocks;

  // The first block (the lowest of those compared) whose bytes differ from the writes; none
  // while every write matched.
  const std::optional<uint64_t>& FirstDifference() const { return firstDifference_; }
  // The bytes read from the card to compare.
  uint64_t BytesCompared() const { return bytesCompared_; }

 private:
  CKtBlockDevice& card_;
  KtAlignedBuffer readBack_;
  std::optional<uint64_t> firstDifference_;
  uint64_t bytesCompared_ = 0;
};
