// The paths of -put as the FAT layout reads them: each piece a path (its length the file's
// size), all laid out in a small FAT12 volume. A path is refused with one line or placed; a
// placed one has a short name of upper-case short-name characters and clusters inside the
// volume.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "FatNames.h"
#include "FatPlacement.h"
#include "FatVolumeParameters.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<FatFile> files;
  for (const std::string& path : SplitAtNul(data, size)) {
    if (!fat_names::Refusal(path)) {
      const fat_names::EntryName name =
          fat_names::Generated(path, [](const fat_names::ShortName& n) { return n[7] == '1'; });
      for (const uint8_t byte : name.shortName) {
        if (byte >= 'a' && byte <= 'z') {
          std::abort();
        }
      }
    }
    files.push_back({path, std::vector<uint8_t>(path.size() * 97), "fuzz"});
  }
  const FatVolumeParameters volume = *fat_volume::Compute(FatType::kFat12, 1536, 512);
  const uint8_t label[32] = {'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08};
  try {
    const FatPlacement placement = fat_placement::Place(volume, label, files, FatTimestamp{});
    for (const FatPlacedRun& run : placement.runs) {
      if (uint64_t{run.firstBlock} + run.blocks > volume.partitionBlocks ||
          fat_placement::RunImage(run, 512).size() != run.blocks * 512ull) {
        std::abort();
      }
    }
  } catch (const std::runtime_error&) {
    // a refusal: one line
  }
  return 0;
}
