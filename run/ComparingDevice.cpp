/*
 * Passes sizes and reads through to the real card and turns each write into a read of the same
 * blocks, keeping a running byte count and the lowest block found to differ.
 */
#include "ComparingDevice.h"

#include "FirstDifference.h"

ComparingDevice::ComparingDevice(CKtBlockDevice& card)
    : CKtBlockDevice(card.GetReference()), card_(card) {}

uint32_t ComparingDevice::GetBlockSize() { return card_.GetBlockSize(); }

uint32_t ComparingDevice::GetBlockCount() { return card_.GetBlockCount(); }

void ComparingDevice::ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) {
  card_.ReadBlocks(first, count, data);
}

void ComparingDevice::WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) {
  const uint32_t blockSize = card_.GetBlockSize();
  const std::size_t bytes = static_cast<std::size_t>(count) * blockSize;
  readBack_.Reserve(bytes);
  const uint8_t* card = readBack_.Data();
  card_.ReadBlocks(first, count, readBack_.Data());
  bytesCompared_ += bytes;
  const std::size_t differs = byte_compare::FirstDifference(card, data, bytes);
  if (differs == bytes) {
    return;
  }
  // With 512-byte blocks, a write at block 100 whose first differing byte is 1300 gives 100 + 1300
  // / 512 = 102.
  const uint64_t block = first + differs / blockSize;
  if (!firstDifference_ || block < *firstDifference_) {
    firstDifference_ = block;
  }
}
