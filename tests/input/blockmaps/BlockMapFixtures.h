#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A small image (10000 bytes in blocks of 1024: data in blocks 0, 3-4 and the short last block 9,
// zeros elsewhere) and block maps of it in the older formats, as bmaptool wrote them before it
// made 2.0 only: 1.2 (no checksums), 1.3 (sha1) and 1.4 (sha256, the 2.0 layout). Their
// checksums were computed apart from this program; bmaptool itself copies the image by each of
// them (linux/BlockMapToolTest.cpp).
std::vector<uint8_t> FixtureImage();

extern const char* const kFixtureMap12;
extern const char* const kFixtureMap13;
extern const char* const kFixtureMap14;

// The 1.4 map as version 2.0 (sealed).
std::string FixtureMap20();

// The map with its own checksum (the element between <BmapFileChecksum> and its end tag) made
// anew as bmaptool makes it: the digest (sha1 where <ChecksumType> says so, else sha256) of the
// text with the checksum's value all '0'.
std::string Seal(std::string map);

class KtRangeCheck;
struct KtBlockMap;

// Checks every range of the map against the image's bytes, handing them over in pieces of
// `piece` bytes (the last piece of a range shorter). Raises what the check raises.
void CheckRanges(const KtBlockMap& map, const std::vector<uint8_t>& image, KtRangeCheck& check,
                 size_t piece);
