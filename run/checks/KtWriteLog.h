#pragma once

#include <cstdint>
#include <map>
#include <vector>

// What a run wrote, for reading it back at the end: each write (a piece of at most 1 MiB) as
// its first block, its block count and a 64-bit digest of its bytes, never the bytes, so that
// the log of a 1 GiB image takes a few kilobytes. A write over logged blocks takes them out of
// the log; a logged write that is only partly covered is handed back to the caller, who must
// log what it keeps of it (KtCheckedCard reads it back for that).
class KtWriteLog {
 public:
  struct Write {
    uint32_t first = 0;
    uint32_t count = 0;
    uint64_t digest = 0;
  };

  // Logs a write; the range must be free (see Clear).
  void Add(const Write& write);
  // Takes every logged write that touches [first, first + count) out of the log; returns
  // those that reach outside the range, whole.
  std::vector<Write> Clear(uint32_t first, uint32_t count);
  // The logged writes in block order.
  std::vector<Write> GetWrites() const;
  uint64_t GetBlockCount() const;

  static uint64_t Digest(const uint8_t* data, uint64_t bytes);

 private:
  struct Entry {
    uint32_t count;
    uint64_t digest;
  };
  std::map<uint32_t, Entry> writes_;  // by first block
};
