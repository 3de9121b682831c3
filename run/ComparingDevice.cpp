#include "ComparingDevice.h"

#include <algorithm>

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
  readBack_.resize(bytes);
  card_.ReadBlocks(first, count, readBack_.data());
  bytesCompared_ += bytes;
  const auto differs = std::mismatch(readBack_.begin(), readBack_.end(), data);
  if (differs.first == readBack_.end()) {
    return;
  }
  const uint64_t block =
      first + static_cast<uint64_t>(differs.first - readBack_.begin()) / blockSize;
  if (!firstDifference_ || block < *firstDifference_) {
    firstDifference_ = block;
  }
}
