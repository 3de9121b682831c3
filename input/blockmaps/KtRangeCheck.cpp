/*
 * Hashes one range at a time and compares the result with the checksum in the map. A single digest
 * serves the ranges in turn, so fed_ records whether bytes are still pending in it when the next
 * range begins.
 */
#include "KtRangeCheck.h"

#include <utility>

#include "KtBlockMapChecksum.h"
#include "KtInputError.h"

KtRangeCheck::KtRangeCheck(const KtBlockMap& map, std::string mapName)
    : map_(map),
      mapName_(std::move(mapName)),
      digest_(KtBlockMapChecksum::DigestKind(map.checksumType)) {}

void KtRangeCheck::Begin(size_t rangeIndex) {
  if (fed_) {
    digest_.HexFinal();  // what an unfinished range left
    fed_ = false;
  }
  index_ = rangeIndex;
}

void KtRangeCheck::Update(const uint8_t* data, size_t size) {
  // An index outside the map's ranges throws std::out_of_range here and in Finish, though Begin
  // accepts it.
  if (!map_.ranges.at(index_).checksum.empty()) {
    digest_.Update(data, size);
    fed_ = true;
  }
}

void KtRangeCheck::Finish() {
  const KtBlockMap::Range& range = map_.ranges.at(index_);
  if (range.checksum.empty()) {
    return;
  }
  // Cleared before the comparison can throw, so a later Begin does not finish the digest again.
  fed_ = false;
  if (digest_.HexFinal() != range.checksum) {
    const std::string blocks =
        range.first == range.last
            ? "block " + std::to_string(range.first) + " of the image does not"
            : "blocks " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                  " of the image do not";
    throw KtInputError(mapName_, blocks + " match the block map's checksum");
  }
}
