// Block maps: any text given to the parser and its checks (XML, the ranges in order and inside
// the image, the counts, the checksums' form); a map that parses is then walked as a copy walks
// it, its ranges checked against zero data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KtBlockMap.h"
#include "KtInputError.h"
#include "KtRangeCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const KtBlockMap map = KtBlockMap::Parse(text, "image.bmap");
    (void)map.MappedBytes();
    KtRangeCheck check(map, "image.bmap");
    const std::vector<uint8_t> zeros(4096, 0);
    for (size_t index = 0; index < map.ranges.size() && index < 64; ++index) {
      const uint64_t bytes = map.RangeBytes(map.ranges[index]);
      (void)map.RangeOffset(map.ranges[index]);
      if (bytes > (1u << 20)) {
        break;  // a large range costs time, not coverage
      }
      check.Begin(index);
      for (uint64_t done = 0; done < bytes;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(bytes - done, zeros.size()));
        check.Update(zeros.data(), piece);
        done += piece;
      }
      check.Finish();
    }
  } catch (const KtInputError&) {
    // A map the run refuses, or a range whose bytes do not match.
  }
  return 0;
}
