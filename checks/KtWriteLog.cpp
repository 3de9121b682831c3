#include "KtWriteLog.h"

#include <cstring>
#include <iterator>

uint64_t KtWriteLog::Digest(const uint8_t* data, uint64_t bytes) {
  // Word-at-a-time multiply and shift: fast next to any card, and any changed byte changes it
  // with overwhelming odds (nobody is trying to fool it). Four lanes take every fourth word,
  // so that their multiplies overlap instead of waiting on each other, and are folded into
  // one at the end.
  constexpr uint64_t kMultiplier = 0xff51afd7ed558ccdull;
  const auto mix = [](uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    return hash ^ (hash >> 32);
  };
  // Four scalars, not an array: as an array the compiler makes vectors of them, and vectors
  // have no 64-bit multiply here.
  uint64_t lane0 = 0x9e3779b97f4a7c15ull ^ bytes;
  uint64_t lane1 = 0xc2b2ae3d27d4eb4full;
  uint64_t lane2 = 0x165667b19e3779f9ull;
  uint64_t lane3 = 0x27d4eb2f165667c5ull;
  constexpr uint64_t kStride = 4 * sizeof(uint64_t);
  uint64_t at = 0;
  for (; at + kStride <= bytes; at += kStride) {
    uint64_t words[4];
    std::memcpy(words, data + at, sizeof words);
    lane0 = mix(lane0, words[0]);
    lane1 = mix(lane1, words[1]);
    lane2 = mix(lane2, words[2]);
    lane3 = mix(lane3, words[3]);
  }
  uint64_t hash = mix(mix(mix(lane0, lane1), lane2), lane3);
  for (; at + sizeof(uint64_t) <= bytes; at += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, data + at, sizeof word);
    hash = mix(hash, word);
  }
  for (; at < bytes; ++at) {
    hash = mix(hash, data[at]);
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
  if (at != writes_.begin()) {
    at = std::prev(at);
  }
  while (at != writes_.end() && at->first < end) {
    const uint64_t stop = static_cast<uint64_t>(at->first) + at->second.count;
    if (stop <= first) {
      ++at;
      continue;
    }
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
