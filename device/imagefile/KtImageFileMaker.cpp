/*
 * Checks a new image's size by arithmetic alone, before Create or Refusal looks at the file
 * system.
 */
#include "KtImageFileMaker.h"

#include <cstdint>

#include "KtDeviceTexts.h"
#include "KtImageFileTexts.h"

namespace image_file_maker {

namespace {

constexpr uint32_t kBlockSize = 512;

}  // namespace

std::string SizeRefusal(const std::string& path, uint64_t size) {
  if (size % kBlockSize != 0) {
    return kt::text::ImageNotWholeBlocks(path, size, kBlockSize);
  }
  // Exactly 2^32 - 1 blocks still pass.
  if (size / kBlockSize > UINT32_MAX) {
    return kt::text::kCardTooLarge;
  }
  return {};
}

}  // namespace image_file_maker
