#include "KtDiskGeometry.h"

#include "KtCheckedMultiply.h"

bool KtDiskGeometry::BlockCount(uint64_t& blocks) const {
  if (cylinders < 0) {
    return false;
  }
  uint64_t product = 0;
  if (!kt::CheckedMultiply(static_cast<uint64_t>(cylinders), tracksPerCylinder, product) ||
      !kt::CheckedMultiply(product, sectorsPerTrack, product)) {
    return false;
  }
  blocks = product;
  return true;
}
