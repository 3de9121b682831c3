#include "KtDiskGeometry.h"

bool KtDiskGeometry::BlockCount(uint64_t& blocks) const {
  if (cylinders < 0) {
    return false;
  }
  uint64_t product = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(cylinders), static_cast<uint64_t>(tracksPerCylinder),
                             &product) ||
      __builtin_mul_overflow(product, static_cast<uint64_t>(sectorsPerTrack), &product)) {
    return false;
  }
  blocks = product;
  return true;
}
