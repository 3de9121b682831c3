#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byte_compare {

// The position of the first byte where `a` and `b` differ, `bytes` when they are the same.
// memcmp over stretches finds that a stretch is the same many times faster than a loop over
// its bytes (the compare then keeps up with a card); only a stretch that differs is walked.
inline std::size_t FirstDifference(const uint8_t* a, const uint8_t* b, std::size_t bytes) {
  constexpr std::size_t kStretch = 4096;
  for (std::size_t at = 0; at < bytes; at += kStretch) {
    const std::size_t length = std::min(kStretch, bytes - at);
    if (std::memcmp(a + at, b + at, length) != 0) {
      return static_cast<std::size_t>(std::mismatch(a + at, a + at + length, b + at).first - a);
    }
  }
  return bytes;
}

}  // namespace byte_compare
