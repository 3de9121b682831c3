#pragma once

#include <cstddef>
#include <cstdint>

// The data of an input as the card gets it (uncompressed), read once from the start.
class KtInputStream {
 public:
  KtInputStream() = default;
  KtInputStream(const KtInputStream&) = delete;
  KtInputStream& operator=(const KtInputStream&) = delete;
  virtual ~KtInputStream();

  // Fills `data` with up to `size` next bytes; fewer only at the end of the data (0 there).
  // Raises KtInputError when the stored data is corrupt or ends early (each format's own
  // checks: CRCs, sizes, check fields), at the latest when its end is reached.
  virtual size_t Read(uint8_t* data, size_t size) = 0;
};
