/*
 * Checks a 64-bit multiplication that reports whether the product fits instead of wrapping.
 */
#include "KtCheckedMultiply.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint64_t kMax = UINT64_MAX;

struct MultiplyCase {
  uint64_t a;
  uint64_t b;
  bool fits;
  uint64_t product;
};

// The edges of 64 bits from both sides, and zero on either side of a huge factor.
TEST(CheckedMultiply, FitsExactlyWhenTheProductHas64BitsOrFewer) {
  // The largest fit is (2^32 - 1) * (2^32 + 1) = 2^64 - 1; 2^32 * 2^32 is one more and must be
  // refused.
  const MultiplyCase cases[] = {
      {0, kMax, true, 0},
      {kMax, 0, true, 0},
      {1, kMax, true, kMax},
      {kMax, 1, true, kMax},
      {0xFFFFFFFFull, 0x100000001ull, true, kMax},
      {0x100000000ull, 0x100000000ull, false, 0},
      {2, 0x8000000000000000ull, false, 0},
      {3, kMax / 3 + 1, false, 0},
      {kMax, kMax, false, 0},
      {1000, 16ull * 63 * 512, true, 1000ull * 16 * 63 * 512},
  };
  for (const MultiplyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " x " << c.b);
    // A marker: when the product does not fit, the output must keep it.
    uint64_t product = 0x5A5A;
    EXPECT_EQ(c.fits, kt::CheckedMultiply(c.a, c.b, product));
    EXPECT_EQ(c.fits ? c.product : 0x5A5Au, product);
  }
}

}  // namespace
