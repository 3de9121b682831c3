/*
 * Answers reads with zeros for a card that has no storage behind it. The constructor turns the
 * byte size into a 32-bit block count, and that count bounds each read.
 */
#include "KtBlankCard.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "KtDeviceTexts.h"

namespace {

uint32_t BlocksOf(uint64_t bytes) {
  // The division drops a partial block: 1000 bytes make 1 block.
  const uint64_t blocks = bytes / KtBlankCard::kBlockSize;
  if (blocks > std::numeric_limits<uint32_t>::max()) {
    throw std::runtime_error(kt::text::kCardTooLarge);
  }
  return static_cast<uint32_t>(blocks);
}

}  // namespace

KtBlankCard::KtBlankCard(CKtDeviceReference* reference, uint64_t bytes)
    : CKtBlockDevice(reference), blockCount_(BlocksOf(bytes)) {}

KtBlankCard::~KtBlankCard() = default;

void KtBlankCard::ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) {
  // Added in 64 bits, because 0xFFFFFFFF + 2 would wrap to 1 in 32 and pass the check.
  if (static_cast<uint64_t>(first) + count > blockCount_) {
    throw std::out_of_range(kt::text::kReadBeyondCard);
  }
  std::fill_n(data, static_cast<uint64_t>(count) * kBlockSize, uint8_t{0});
}

void KtBlankCard::WriteBlocks(uint32_t /*first*/, uint32_t /*count*/, const uint8_t* /*data*/) {
  throw std::logic_error(kt::text::kBlankCardWritten);
}
