#include "VerifyLines.h"

#include <cinttypes>
#include <cstdio>

namespace verify_lines {

std::vector<Region> Regions(const std::string& output, const std::string& prefix) {
  static const std::string kFirst = ", first block ";
  std::vector<Region> regions;
  std::size_t at = 0;
  while (at < output.size()) {
    const std::size_t end = std::min(output.find('\n', at), output.size());
    std::string line = output.substr(at, end - at);
    at = end + 1;
    if (!prefix.empty()) {
      if (line.rfind(prefix + ": ", 0) != 0) {
        continue;
      }
      line.erase(0, prefix.size() + 2);
    }
    const std::size_t first = line.find(kFirst);
    const std::size_t colon = line.find(": ", first == std::string::npos ? 0 : first);
    Region region;
    if (first == std::string::npos || colon == std::string::npos ||
        std::sscanf(line.c_str() + first, ", first block %" SCNx64 ", block count %" SCNx64,
                    &region.start, &region.count) != 2) {
      continue;
    }
    region.name = line.substr(0, first);
    region.result = line.substr(colon + 2);
    regions.push_back(region);
  }
  return regions;
}

Region Find(const std::vector<Region>& regions, const std::string& name) {
  for (const Region& region : regions) {
    if (region.name == name) {
      return region;
    }
  }
  return {};
}

std::string DiffersAt(uint64_t block) {
  char text[48];
  std::snprintf(text, sizeof text, "differs at block %#" PRIx64, block);
  return text;
}

}  // namespace verify_lines
