#pragma once

#include <cstdint>
#include <string>

// A block map file on disk: found beside its image, and read whole.
namespace block_map_file {

// A map larger than this is refused: a map of a few hundred thousand ranges stays far below it.
inline constexpr uint64_t kMostBytes = uint64_t{64} << 20;

// The map beside an image: "<image>.bmap" when that file exists, else "<stripped>.bmap" when
// that one does (`strippedImagePath` is the image's path without its compression suffix, as the
// caller knows it), else "".
std::string FindBesideImage(const std::string& imagePath, const std::string& strippedImagePath);

// The map's text, for KtBlockMap::Parse. Raises KtInputError naming the map when it cannot be
// opened or read, or is larger than kMostBytes.
std::string Read(const std::string& path);

}  // namespace block_map_file
