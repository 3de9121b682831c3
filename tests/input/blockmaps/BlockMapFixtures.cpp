/*
 * Builds one 10000-byte image in memory and the maps that describe it, for tests of the parser and
 * the range check. The 1.3 and 1.4 texts carry checksums of these image bytes and of their own
 * text, so a change to the byte formula or even to a blank makes them disagree. FixtureMap20 goes
 * through Seal for that reason.
 */
#include "BlockMapFixtures.h"

#include <algorithm>

#include "KtBlockMap.h"
#include "KtDigest.h"
#include "KtRangeCheck.h"

std::vector<uint8_t> FixtureImage() {
  constexpr size_t kSize = 10000;
  constexpr size_t kBlock = 1024;
  std::vector<uint8_t> image(kSize);
  const struct { size_t first, last; } mapped[] = {{0, 0}, {3, 4}, {9, 9}};
  for (const auto& range : mapped) {
    for (size_t i = range.first * kBlock; i < kSize && i < (range.last + 1) * kBlock; ++i) {
      // Gives 1 to 251, never 0, so mapped bytes differ from the zeros around them: byte 0 is 3 %
      // 251 + 1 = 4. Block 9 ends with the image, at byte 9999.
      image[i] = static_cast<uint8_t>((i * 7 + 3) % 251 + 1);
    }
  }
  return image;
}

const char* const kFixtureMap12 = R"(<?xml version="1.0" ?>
<bmap version="1.2">
    <ImageSize> 10000 </ImageSize>
    <BlockSize> 1024 </BlockSize>
    <BlocksCount> 10 </BlocksCount>
    <MappedBlocksCount> 4 </MappedBlocksCount>
    <BlockMap>
        <Range> 0 </Range>
        <Range> 3-4 </Range>
        <Range> 9 </Range>
    </BlockMap>
</bmap>
)";

const char* const kFixtureMap13 = R"(<?xml version="1.0" ?>
<bmap version="1.3">
    <ImageSize> 10000 </ImageSize>
    <BlockSize> 1024 </BlockSize>
    <BlocksCount> 10 </BlocksCount>
    <MappedBlocksCount> 4 </MappedBlocksCount>
    <BmapFileSHA1> 04aec543f765b50d861b0063896a01ea41229be3 </BmapFileSHA1>
    <BlockMap>
        <Range sha1="cced32eddcf9a826fcb9d5e03c65548b1179646d"> 0 </Range>
        <Range sha1="0e3188fd5cc5484683a049447261573697c0451d"> 3-4 </Range>
        <Range sha1="e5b11fe1cafd0672f0139c93f765644b60877b45"> 9 </Range>
    </BlockMap>
</bmap>
)";

const char* const kFixtureMap14 = R"(<?xml version="1.0" ?>
<bmap version="1.4">
    <ImageSize> 10000 </ImageSize>
    <BlockSize> 1024 </BlockSize>
    <BlocksCount> 10 </BlocksCount>
    <MappedBlocksCount> 4 </MappedBlocksCount>
    <ChecksumType> sha256 </ChecksumType>
    <BmapFileChecksum> 3400f61589b92fc9d268e99311746656ba365732653f34c42e9dd571a1a0abb8 </BmapFileChecksum>
    <BlockMap>
        <Range chksum="aad1d60b070af655f5403a42173b0f3e06e74ce674e36c80e1ca0b0ca429671c"> 0 </Range>
        <Range chksum="a5139d2ea26eeaa65fbc1a08196b7ca08eeca08c2d99ba42c6715844ac92a041"> 3-4 </Range>
        <Range chksum="e54d246a699e4a645cfcfcdea7dba8fa3e38fea110aa2974324e47d06f50f561"> 9 </Range>
    </BlockMap>
</bmap>
)";

std::string FixtureMap20() {
  std::string map = kFixtureMap14;
  map.replace(map.find("1.4"), 3, "2.0");
  return Seal(map);
}

std::string Seal(std::string map) {
  const bool sha1 = map.find("<ChecksumType> sha1 ") != std::string::npos;
  // Steps past the 18 characters of the start tag, which the map must hold.
  const size_t begin = map.find("<BmapFileChecksum>") + 18;
  const size_t end = map.find("</BmapFileChecksum>");
  // The zeros have the digest's full length, so the value put over them later, one past the blank,
  // moves no other byte. Any old value is gone before hashing, so sealing twice gives the same
  // text.
  map.replace(begin, end - begin, " " + std::string(sha1 ? 40 : 64, '0') + " ");
  KtDigest digest(sha1 ? KtDigest::Kind::kSha1 : KtDigest::Kind::kSha256);
  digest.Update(reinterpret_cast<const uint8_t*>(map.data()), map.size());
  const std::string value = digest.HexFinal();
  map.replace(begin + 1, value.size(), value);
  return map;
}

void CheckRanges(const KtBlockMap& map, const std::vector<uint8_t>& image, KtRangeCheck& check,
                 size_t piece) {
  for (size_t i = 0; i < map.ranges.size(); ++i) {
    const size_t begin = static_cast<size_t>(map.RangeOffset(map.ranges[i]));
    const size_t end = begin + static_cast<size_t>(map.RangeBytes(map.ranges[i]));
    check.Begin(i);
    // A range of 2048 bytes in pieces of 1000 goes as 1000, 1000 and 48. `piece` must be above 0,
    // or the loop would not end.
    for (size_t at = begin; at < end; at += piece) {
      check.Update(image.data() + at, std::min(piece, end - at));
    }
    check.Finish();
  }
}
