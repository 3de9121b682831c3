#pragma once

#include <string>
#include <vector>

// The active swap areas, from /proc/swaps.
class KtSwapTable {
 public:
  // Parses the text of a swaps file: the path of each area (escapes such as \040 for a blank
  // decoded); the heading and lines it cannot read are skipped.
  static std::vector<std::string> Parse(const std::string& text);
  static std::vector<std::string> Read();
};
