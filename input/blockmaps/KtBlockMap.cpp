/*
 * Turns a block map's text into checked numbers and ranges, and works out which image bytes a
 * range covers. Parse reads the version, verifies the map's own checksum, then reads the sizes and
 * last the ranges, each step using what the one before established. Any fault raises KtInputError
 * with the map's name. What passes has ascending, separate ranges inside the image, and the byte
 * arithmetic at the end depends on that.
 */
#include "KtBlockMap.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "KtBlockMapChecksum.h"
#include "KtBlockMapXml.h"
#include "KtInputError.h"

namespace {

// A block size above this is no file system's; it also keeps a block's bytes within reach.
constexpr uint64_t kMostBlockSize = uint64_t{64} << 20;

// Decimal digits only, and no more than 64 bits hold.
bool ParseNumber(const std::string& text, uint64_t& number) {
  // Refused here, since the loop would not run and an empty text would count as 0.
  if (text.empty()) {
    return false;
  }
  number = 0;
  for (const char c : text) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. At 1844674407370955161 a further 5 still fits and
    // gives the 64-bit maximum, while a 6 is refused. For a character below '0' the digit has
    // wrapped, but the first test ends the expression before it is used.
    if (c < '0' || c > '9' || number > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      return false;
    }
    number = number * 10 + digit;
  }
  return true;
}

std::string RangeText(uint64_t first, uint64_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

uint64_t NumberField(const KtBlockMapXml& xml, const std::string& element,
                     const std::string& name) {
  const std::string text = xml.TheField(element, name).Value();
  uint64_t number = 0;
  if (!ParseNumber(text, number)) {
    throw KtInputError(name, "block map <" + element + "> \"" + KtBlockMapXml::Shown(text) +
                                 "\" is not a whole number");
  }
  return number;
}

void ReadVersion(const KtBlockMapXml& xml, const std::string& name, KtBlockMap& map) {
  if (!xml.version) {
    throw KtInputError(name, "block map has no version");
  }
  const std::string& version = *xml.version;
  const size_t dot = version.find('.');
  uint64_t major = 0;
  uint64_t minor = 0;
  // Split at the first dot, so "2.0.1" leaves "0.1" as the minor part and fails, as do "2" and
  // "2.". The minor number is bounded here because it is narrowed to 32 bits below; the major one
  // is by the next test.
  if (dot == std::string::npos || !ParseNumber(version.substr(0, dot), major) ||
      !ParseNumber(version.substr(dot + 1), minor) ||
      minor > std::numeric_limits<uint32_t>::max()) {
    throw KtInputError(
        name, "block map version \"" + KtBlockMapXml::Shown(version) + "\" is not major.minor");
  }
  if (major < 1 || major > 2) {
    throw KtInputError(name, "block map version " + KtBlockMapXml::Shown(version) +
                                 " is not supported (1.x and 2.x are)");
  }
  map.majorVersion = static_cast<uint32_t>(major);
  map.minorVersion = static_cast<uint32_t>(minor);
}

void ReadSizes(const KtBlockMapXml& xml, const std::string& name, KtBlockMap& map) {
  map.imageSize = NumberField(xml, "ImageSize", name);
  const uint64_t blockSize = NumberField(xml, "BlockSize", name);
  map.blocksCount = NumberField(xml, "BlocksCount", name);
  map.mappedBlocksCount = NumberField(xml, "MappedBlocksCount", name);
  // Must come before the division below, which a block size of 0 would break, and before the
  // narrowing to 32 bits.
  if (blockSize < 1 || blockSize > kMostBlockSize) {
    throw KtInputError(name, "block map block size of " + std::to_string(blockSize) +
                                 " bytes is out of range (1 byte to 64 MiB)");
  }
  map.blockSize = static_cast<uint32_t>(blockSize);
  // Whole blocks must still be counted in bytes.
  if (map.imageSize > std::numeric_limits<uint64_t>::max() - blockSize) {
    throw KtInputError(
        name, "block map image size of " + std::to_string(map.imageSize) + " bytes is too large");
  }
  // An image of 10000 bytes in blocks of 4096 has 2 full blocks and 1808 bytes over, so the map
  // must count 3.
  const uint64_t blocks = map.imageSize / blockSize + (map.imageSize % blockSize != 0 ? 1 : 0);
  if (map.blocksCount != blocks) {
    throw KtInputError(name, "block map counts " + std::to_string(map.blocksCount) +
                                 " blocks, but " + std::to_string(map.imageSize) + " bytes make " +
                                 std::to_string(blocks) + " blocks of " +
                                 std::to_string(blockSize) + " bytes");
  }
}

// "first-last" or "first", blanks allowed around each number.
bool ParseRange(const std::string& text, uint64_t& first, uint64_t& last) {
  // A single number such as "7" becomes the range 7 to 7. With "1-2-3" the second part is "2-3",
  // which is no number, and "-5" fails on its empty first part.
  const size_t dash = text.find('-');
  if (dash == std::string::npos) {
    return ParseNumber(text, first) && ParseNumber(text, last);
  }
  return ParseNumber(KtBlockMapXml::Trimmed(text.substr(0, dash)), first) &&
         ParseNumber(KtBlockMapXml::Trimmed(text.substr(dash + 1)), last);
}

void ReadRanges(const KtBlockMapXml& xml, const KtBlockMapChecksum& checksum,
                const std::string& name, KtBlockMap& map) {
  xml.TheField("BlockMap", name);
  uint64_t mapped = 0;
  for (const KtBlockMapXml::RangeElement& element : xml.ranges) {
    const std::string line = "block map line " + std::to_string(element.line) + ": range ";
    KtBlockMap::Range range;
    if (!ParseRange(element.Value(), range.first, range.last)) {
      throw KtInputError(name, line + "\"" + KtBlockMapXml::Shown(element.Value()) +
                                   "\" is not a block number or two joined by '-'");
    }
    const std::string shown = RangeText(range.first, range.last);
    // Has to precede the count of mapped blocks, where last - first would wrap for a backwards
    // range.
    if (range.last < range.first) {
      throw KtInputError(name, line + shown + " runs backwards");
    }
    if (!map.ranges.empty()) {
      const KtBlockMap::Range& before = map.ranges.back();
      // Comparing with the range before is enough, as that one was checked the same way. After
      // 10-20, a range 5-8 is out of order, 15-30 overlaps and 21-30 is accepted, so neighbours
      // may touch.
      if (range.first < before.first) {
        throw KtInputError(name, line + shown + " is out of order (after " +
                                     RangeText(before.first, before.last) + ")");
      }
      if (range.first <= before.last) {
        throw KtInputError(name,
                           line + shown + " overlaps " + RangeText(before.first, before.last));
      }
    }
    // Blocks count from 0, so an image of 3 blocks ends with block 2. As the ranges are also
    // separate, their sum cannot exceed blocksCount or overflow.
    if (range.last >= map.blocksCount) {
      throw KtInputError(name, line + shown + " is past the image's " +
                                   std::to_string(map.blocksCount) + " blocks");
    }
    if (!checksum.RangeChecksum(element.attributes, range.checksum)) {
      throw KtInputError(name, line + shown + " has a checksum that is not a " +
                                   checksum.DigestName() + " digest");
    }
    mapped += range.last - range.first + 1;
    map.ranges.push_back(std::move(range));
  }
  // Catches a map that lost or gained a range. A map without ranges passes if it counts 0 mapped
  // blocks.
  if (mapped != map.mappedBlocksCount) {
    throw KtInputError(name, "block map counts " + std::to_string(map.mappedBlocksCount) +
                                 " mapped blocks, but its ranges hold " + std::to_string(mapped));
  }
}

}  // namespace

KtBlockMap KtBlockMap::Parse(const std::string& text, const std::string& name) {
  const KtBlockMapXml xml = KtBlockMapXml::Read(text, name);
  KtBlockMap map;
  ReadVersion(xml, name, map);
  // The map's own checksum first: a map changed after it was made is told as that, not by
  // whatever number the change broke.
  const KtBlockMapChecksum checksum(xml, map.majorVersion, map.minorVersion, name);
  // The digest covers the text as it was read, so the caller must pass the file's contents
  // unchanged.
  checksum.VerifyFile(xml, text);
  map.checksumType = checksum.Type();
  ReadSizes(xml, name, map);
  ReadRanges(xml, checksum, name, map);
  return map;
}

uint64_t KtBlockMap::RangeOffset(const Range& range) const { return range.first * blockSize; }

// Cuts the range off at the image's end, as the last block may be partial: blocks 1-2 of 4096
// bytes in an image of 10000 run from 4096 to 10000, which is 5904 bytes and not 8192. A range
// wholly past the end gives 0.
uint64_t KtBlockMap::RangeBytes(const Range& range) const {
  const uint64_t begin = std::min(RangeOffset(range), imageSize);
  const uint64_t end = std::min((range.last + 1) * blockSize, imageSize);
  return end > begin ? end - begin : 0;
}

// Adds real bytes, so the sum can be less than mappedBlocksCount times the block size when the
// image's last block is mapped and partial.
uint64_t KtBlockMap::MappedBytes() const {
  uint64_t bytes = 0;
  for (const Range& range : ranges) {
    bytes += RangeBytes(range);
  }
  return bytes;
}
