#pragma once

#include <cstdint>
#include <string>

// A regular file that holds a card image of 512-byte blocks, as on every platform.
class KtWindowsImageFile {
 public:
  static constexpr uint32_t kBlockSize = 512;

  // Checks a device path before it is opened. A physical drive path takes no size. An image
  // file with a size: an existing file of another length is refused (never cut or grown). Any
  // image whose length is not a whole number of blocks is refused. Returns "" when the path
  // may be opened, otherwise the one line that says why not; a missing path is left for the
  // open to fail on (the image file -size asks for is made before, see KtImageFileMaker.h).
  static std::string Prepare(const std::string& path, uint64_t size);
};
