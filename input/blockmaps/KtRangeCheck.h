#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "KtBlockMap.h"
#include "KtDigest.h"

// Checks a block map's ranges against their checksums while their bytes stream past, one range
// after another: Begin, the range's bytes (KtBlockMap::RangeBytes of them) in any pieces, then
// Finish. Ranges without a checksum pass unread.
class KtRangeCheck {
 public:
  // `map` must outlive the check; `mapName` is the map file's name, for the line.
  KtRangeCheck(const KtBlockMap& map, std::string mapName);

  void Begin(size_t rangeIndex);
  void Update(const uint8_t* data, size_t size);
  // Raises KtInputError naming the map when the range has a checksum that the bytes given since
  // Begin do not match.
  void Finish();

 private:
  const KtBlockMap& map_;
  std::string mapName_;
  KtDigest digest_;
  size_t index_ = 0;
  bool fed_ = false;  // the digest holds bytes not yet finished
};
