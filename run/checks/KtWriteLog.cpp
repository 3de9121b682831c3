#include "KtWriteLog.h"

#include <iterator>

#include "xxhash.h"

uint64_t KtWriteLog::Digest(const uint8_t* data, uint64_t bytes) {
  // XXH3: fast next to any card, and any changed byte changes it with overwhelming odds (nobody
  // is trying to fool it).
  return XXH3_64bits(data, static_cast<size_t>(bytes));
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
