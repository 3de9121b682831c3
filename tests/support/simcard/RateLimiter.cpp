/*
 * Moves a due time on by bytes / rate seconds per transfer and sleeps until then: 500 bytes at
 * 1000 per second add half a second.
 */
#include "RateLimiter.h"

#include <thread>

void RateLimiter::Take(uint64_t bytes) {
  if (rate_ == 0) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (next_ < now) {
    next_ = now;
  }
  next_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(rate_)));
  std::this_thread::sleep_until(next_);
}
