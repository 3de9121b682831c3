#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FatFile.h"
#include "FatTimestamp.h"
#include "FatVolumeParameters.h"

// Byte ranges [first, end) of an image that hold the time of the run (the entries' times and
// dates), which a later check cannot know.
using TimeFields = std::vector<std::pair<uint64_t, uint64_t>>;

// Clusters the files put fill in the data region, one file's or one folder's, in blocks from
// the partition's first block.
struct FatPlacedRun {
  std::string path;     // the file's path; a folder's with a '/' behind it ("/": the root folder)
  bool folder = false;  // a folder's entries rather than a file's bytes
  uint32_t firstCluster = 0;
  uint32_t firstBlock = 0;
  uint32_t blocks = 0;
  // A folder's whole clusters. A file's run keeps its bytes where they are (fileBytes, owned by
  // the FatFile the run was placed from); the blocks behind the file's end are zero.
  std::vector<uint8_t> image;
  const std::vector<uint8_t>* fileBytes = nullptr;
  TimeFields timeFields;
};

// What a format writes for a volume with files in it: each FAT copy's first blocks (as far as
// its entries are set, the format's first entries included), the root folder's blocks of the
// formatted area, and the clusters of the files and folders.
struct FatPlacement {
  std::vector<uint8_t> fatLead;
  std::vector<uint8_t> root;
  TimeFields rootTimeFields;
  std::vector<FatPlacedRun> runs;  // in the order of their clusters
};

// Lays files out in a volume just formatted, as Windows would write them one after the other:
// the folders of each path made where missing (with their "." and ".." entries), each name's
// short name, case bits and long-name entries, the time `stamp` in every entry, the clusters
// taken from the first free one on (each file's and folder's in one run), the chains in the FAT.
// `labelEntry` is the root folder's first entry as the format writes it. Raises
// std::runtime_error with one line for a path no FAT name can hold, two files at one path (or
// a file where a folder is), a folder that cannot hold its entries, and files that need more
// clusters than the volume has free. The file runs refer to the bytes of `files`, which must
// outlive the placement.
namespace fat_placement {

FatPlacement Place(const FatVolumeParameters& volume, const uint8_t* labelEntry,
                   const std::vector<FatFile>& files, FatTimestamp stamp);

// A run's whole blocks of `blockSize` bytes as the card holds them.
std::vector<uint8_t> RunImage(const FatPlacedRun& run, uint32_t blockSize);

// The clusters of the volume's data region (the FAT32 root folder's first among them).
uint32_t DataClusters(const FatVolumeParameters& volume);
// The block of the partition cluster 2 starts at.
uint32_t DataStart(const FatVolumeParameters& volume);

}  // namespace fat_placement
