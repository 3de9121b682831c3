#include "KtInterruption.h"

#include <atomic>

namespace {

// Lock-free, so that a signal handler may touch them.
std::atomic<bool> requested{false};
std::atomic<bool> stopRequested{false};
std::atomic<bool> stagedStops{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

namespace kt::interruption {

bool Request() noexcept {
  if (!stopRequested.exchange(true) && stagedStops.load()) {
    return false;  // the first of staged stops: no more cards taken
  }
  return requested.exchange(true);
}

bool Requested() noexcept { return requested.load(); }

bool StopRequested() noexcept { return stopRequested.load(); }

void StageStops(bool staged) noexcept { stagedStops.store(staged); }

void Clear() noexcept {
  requested.store(false);
  stopRequested.store(false);
}

}  // namespace kt::interruption
