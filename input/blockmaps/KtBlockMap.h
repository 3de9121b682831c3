#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A block map of an image (the XML the block-map tool of embedded Linux builds writes beside
// an image, versions 1.x and 2.x): which blocks of the image hold data, each range with the
// checksum of its bytes. A copy that follows it writes the mapped ranges only.
struct KtBlockMap {
  enum class ChecksumType { kSha1, kSha256 };

  struct Range {
    uint64_t first = 0;  // block numbers, inclusive
    uint64_t last = 0;
    // Lower-case hexadecimal digest of the range's bytes; empty where the map gives none (maps
    // before 1.3, and maps made without range checksums).
    std::string checksum;
  };

  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  uint64_t imageSize = 0;  // bytes
  uint32_t blockSize = 0;
  uint64_t blocksCount = 0;
  uint64_t mappedBlocksCount = 0;
  ChecksumType checksumType = ChecksumType::kSha256;
  std::vector<Range> ranges;  // in order, not overlapping

  // Reads the map's text (`name` is the map file's name, for the lines). Raises KtInputError,
  // naming the map, for XML that does not parse, a version other than 1.x or 2.x, a checksum
  // type other than sha1 or sha256, a map checksum that does not match the text (computed with
  // its value replaced by as many '0' characters), and numbers that do not fit together
  // (BlocksCount not ImageSize in whole blocks, a range out of order, overlapping another or past
  // the image, MappedBlocksCount not the ranges' sum). The checksums by version: none before
  // 1.3; 1.3 has sha1 only (BmapFileSHA1, sha1="..."); 1.4, which is 2.0 under an old number,
  // and 2.x name theirs in ChecksumType (BmapFileChecksum, chksum="...").
  static KtBlockMap Parse(const std::string& text, const std::string& name);

  // Where a range's bytes start in the image, and how many there are: its blocks, the image's
  // last block counted short.
  uint64_t RangeOffset(const Range& range) const;
  uint64_t RangeBytes(const Range& range) const;

  // The mapped bytes: the ranges' blocks, the image's last block counted short.
  uint64_t MappedBytes() const;
};
