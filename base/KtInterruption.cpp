#include "KtInterruption.h"

#include <atomic>

namespace {

// Lock-free, so that a signal handler may touch it.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

namespace kt::interruption {

bool Request() noexcept { return requested.exchange(true); }

bool Requested() noexcept { return requested.load(); }

void Clear() noexcept { requested.store(false); }

}  // namespace kt::interruption
