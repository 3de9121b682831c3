#pragma once

#include <chrono>
#include <cstdint>

// Holds a stream of transfers to a number of bytes per second by sleeping: each transfer ends no
// sooner than the bytes taken so far allow. Idle time is not saved up for a later burst.
class RateLimiter {
 public:
  explicit RateLimiter(uint64_t bytesPerSecond) : rate_(bytesPerSecond) {}

  // Sleeps until these bytes may have passed (at once when there is no cap).
  void Take(uint64_t bytes);

 private:
  uint64_t rate_;
  std::chrono::steady_clock::time_point next_{};
};
