/*
 * Keeps a record of written block ranges with a digest of their data, ordered by first block.
 * Clear takes out the records a new range touches, so that Add can file the new one without an
 * overlap.
 */
#include "KtWriteLog.h"

#include <cstring>
#include <iterator>

uint64_t KtWriteLog::Digest(const uint8_t* data, uint64_t bytes) {
  // Word-at-a-time multiply and shift: fast next to any card, and any changed byte changes it
  // with overwhelming odds (nobody is trying to fool it).
  constexpr uint64_t kMultiplier = 0xff51afd7ed558ccdull;
  // The length goes into the seed, so data that differs only in trailing zero bytes starts from
  // another value.
  uint64_t hash = 0x9e3779b97f4a7c15ull ^ bytes;
  uint64_t at = 0;
  for (; at + sizeof(uint64_t) <= bytes; at += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, data + at, sizeof word);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 32;
  }
  // The bytes left after the last whole word: of 20 bytes, two words and then 4 single bytes.
  for (; at < bytes; ++at) {
    hash = (hash ^ data[at]) * kMultiplier;
    hash ^= hash >> 32;
  }
  return hash;
}

void KtWriteLog::Add(const Write& write) {
  if (write.count != 0) {
    writes_[write.first] = {write.count, write.digest};
  }
}

std::vector<KtWriteLog::Write> KtWriteLog::Clear(uint32_t first, uint32_t count) {
  std::vector<Write> partial;
  const uint64_t end = static_cast<uint64_t>(first) + count;
  auto at = writes_.upper_bound(first);
  // The record before the range may reach into it; looking back one is enough while records do not
  // overlap.
  if (at != writes_.begin()) {
    at = std::prev(at);
  }
  while (at != writes_.end() && at->first < end) {
    const uint64_t stop = static_cast<uint64_t>(at->first) + at->second.count;
    if (stop <= first) {
      ++at;
      continue;
    }
    // With 10 to 19 recorded, clearing 15 to 24 removes the whole record and returns it, as its
    // digest covers blocks outside the range.
    if (at->first < first || stop > end) {
      partial.push_back({at->first, at->second.count, at->second.digest});
    }
    at = writes_.erase(at);
  }
  return partial;
}

std::vector<KtWriteLog::Write> KtWriteLog::GetWrites() const {
  std::vector<Write> writes;
  writes.reserve(writes_.size());
  for (const auto& [first, entry] : writes_) {
    writes.push_back({first, entry.count, entry.digest});
  }
  return writes;
}

uint64_t KtWriteLog::GetBlockCount() const {
  uint64_t blocks = 0;
  for (const auto& [first, entry] : writes_) {
    blocks += entry.count;
  }
  return blocks;
}
