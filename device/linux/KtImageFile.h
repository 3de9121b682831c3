#pragma once

#include <cstdint>
#include <string>

#include "KtOpenMode.h"

// A regular file that holds a card image of 512-byte blocks.
class KtImageFile {
 public:
  static constexpr uint32_t kBlockSize = 512;

  // Readies a device path for opening. With a size: a missing file is created sparse with
  // that length, an existing file of another length is refused (never cut or grown). Any image
  // whose length is not a whole number of blocks is refused. Returns "" when the path may be
  // opened, otherwise the one line that says why not; a missing path without a size, or
  // one opened read-only (nothing is created then), is left for the open to fail on.
  static std::string Prepare(const std::string& path, uint64_t size, KtOpenMode mode);
};
