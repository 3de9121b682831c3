#pragma once

#include <cstdint>
#include <limits>

namespace kt {

// product = a x b when it fits in 64 bits; false (and product untouched) when it does not.
// Plain arithmetic, the same on every compiler.
constexpr bool CheckedMultiply(uint64_t a, uint64_t b, uint64_t& product) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) {
    return false;
  }
  product = a * b;
  return true;
}

}  // namespace kt
