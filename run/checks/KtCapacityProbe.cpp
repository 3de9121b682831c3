#include "KtCapacityProbe.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "CKtBlockDevice.h"

KtCapacityProbe::KtCapacityProbe(CKtBlockDevice& card, uint64_t run)
    : card_(card), run_(run), blockSize_(card.GetBlockSize()) {}

std::vector<uint32_t> KtCapacityProbe::MarkerBlocks(uint32_t blockCount) {
  std::vector<uint32_t> blocks;
  for (uint64_t block = 1; block < blockCount; block *= 2) {
    blocks.push_back(static_cast<uint32_t>(block));
  }
  if (blockCount > 1 && blocks.back() != blockCount - 1) {
    blocks.push_back(blockCount - 1);
  }
  return blocks;
}

uint64_t KtCapacityProbe::NewRunId() {
  std::random_device entropy;
  const auto now =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return ((static_cast<uint64_t>(entropy()) << 32) ^ entropy()) ^ (now * 0x9e3779b97f4a7c15ull);
}

void KtCapacityProbe::FillMarker(uint32_t block, uint8_t* bytes) const {
  uint64_t word = run_ ^ (static_cast<uint64_t>(block) * 0xc2b2ae3d27d4eb4full);
  for (uint32_t at = 0; at < blockSize_; at += sizeof word) {
    word = (word ^ (word >> 31)) * 0xff51afd7ed558ccdull + at;
    std::memcpy(bytes + at, &word, std::min<uint32_t>(sizeof word, blockSize_ - at));
  }
}

bool KtCapacityProbe::CardHoldsItsBlocks() {
  const std::vector<uint32_t> markers = MarkerBlocks(card_.GetBlockCount());
  if (markers.empty() || blockSize_ == 0) {
    return true;
  }
  std::vector<uint8_t> zero(blockSize_);
  card_.ReadBlock(0, zero.data());
  std::vector<uint8_t> saved(markers.size() * blockSize_);
  for (size_t i = 0; i < markers.size(); ++i) {
    card_.ReadBlock(markers[i], saved.data() + i * blockSize_);
  }
  bool holds = false;
  try {
    holds = MarkersReadBack(markers, zero);
  } catch (...) {
    try {
      Restore(markers, saved, zero);
    } catch (...) {  // the card's first failure is the one to tell
    }
    throw;
  }
  Restore(markers, saved, zero);
  return holds;
}

bool KtCapacityProbe::MarkersReadBack(const std::vector<uint32_t>& markers,
                                      const std::vector<uint8_t>& zero) {
  std::vector<uint8_t> marker(blockSize_);
  for (const uint32_t block : markers) {
    FillMarker(block, marker.data());
    card_.WriteBlock(block, marker.data());
  }
  std::vector<uint8_t> read(blockSize_);
  bool holds = true;
  for (const uint32_t block : markers) {
    FillMarker(block, marker.data());
    card_.ReadBlock(block, read.data());
    holds = holds && read == marker;
  }
  card_.ReadBlock(0, read.data());
  return holds && read == zero;
}

void KtCapacityProbe::Restore(const std::vector<uint32_t>& markers,
                              const std::vector<uint8_t>& saved, const std::vector<uint8_t>& zero) {
  for (size_t i = markers.size(); i-- > 0;) {
    card_.WriteBlock(markers[i], saved.data() + i * blockSize_);
  }
  std::vector<uint8_t> now(blockSize_);
  card_.ReadBlock(0, now.data());
  if (now != zero) {
    card_.WriteBlock(0, zero.data());
  }
}
