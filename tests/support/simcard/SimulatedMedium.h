#pragma once

// The card itself, without the file system around it: reads and writes at card offsets, kept
// in a backing file, with the faults the options ask for, and counters of what was transferred.

#include <cstddef>
#include <cstdint>
#include <string>

#include "RateLimiter.h"
#include "SimCardOptions.h"

class SimulatedMedium {
 public:
  // Opens (creating it when missing) the backing file and makes it the card's real size.
  // Throws std::runtime_error when that fails.
  explicit SimulatedMedium(const SimCardOptions& options);
  SimulatedMedium(const SimulatedMedium&) = delete;
  SimulatedMedium& operator=(const SimulatedMedium&) = delete;
  ~SimulatedMedium();

  uint64_t Capacity() const { return options_.capacity; }

  // Bytes transferred, or minus an errno value. A request either succeeds whole or fails whole:
  // a loop device takes a short write as a finished one.
  long Read(char* buffer, std::size_t size, uint64_t offset);
  long Write(const char* buffer, std::size_t size, uint64_t offset);
  // Zero, or minus an errno value.
  int Sync();

  // "read N\nwritten N\nfailed N\nremoved 0|1\n": bytes of the requests that succeeded (dropped
  // writes count as written), the number of requests that failed, and whether the card is gone.
  std::string Stats() const;
  // Zeroes the counters; the byte count of --remove-after starts again too. A removed card
  // stays removed.
  void ResetCounters();

 private:
  bool TouchesBadRange(uint64_t offset, std::size_t size) const;
  // Transfers of card bytes to and from the backing file, wrapping at the real size.
  bool Load(char* buffer, std::size_t size, uint64_t offset) const;
  bool Store(const char* buffer, std::size_t size, uint64_t offset) const;
  template <typename Transfer>
  bool Wrapped(std::size_t size, uint64_t offset, Transfer transfer) const;
  // Stores the parts of the request outside every range whose writes are dropped.
  bool StoreKept(const char* buffer, std::size_t size, uint64_t offset) const;
  long Fail(int error);

  SimCardOptions options_;
  int fd_ = -1;
  RateLimiter readLimiter_;
  RateLimiter writeLimiter_;
  uint64_t bytesRead_ = 0;
  uint64_t bytesWritten_ = 0;
  uint64_t failedRequests_ = 0;
  bool removed_ = false;
};
