#pragma once

#include <cstdint>

#include "CKtBlockDevice.h"

// The card image file that -size would create, before it exists: blocks of 512 bytes, all
// zero, as many as the size holds. A dry run plans on it so that nothing is created; it can be
// read, never written (a write raises std::logic_error).
class KtBlankCard : public CKtBlockDevice {
 public:
  static constexpr uint32_t kBlockSize = 512;

  // Raises std::runtime_error with the image file's own "card too large" line for a size of
  // 2^32 blocks or more.
  KtBlankCard(CKtDeviceReference* reference, uint64_t bytes);
  ~KtBlankCard() override;

  uint32_t GetBlockSize() override { return kBlockSize; }
  uint32_t GetBlockCount() override { return blockCount_; }
  void Open() override {}
  void Close() override {}
  bool IsOpen() override { return true; }
  using CKtBlockDevice::ReadBlocks;
  using CKtBlockDevice::WriteBlocks;
  void ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) override;
  void WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) override;

 private:
  uint32_t blockCount_;
};
