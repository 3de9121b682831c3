/*
 * Takes the first field of each line of the swap table as a path; a table that cannot be opened
 * gives an empty list.
 */
#include "KtSwapTable.h"

#include <fstream>
#include <sstream>

#include "KtMountTable.h"

std::vector<std::string> KtSwapTable::Parse(const std::string& text) {
  std::vector<std::string> areas;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Filename Type Size Used Priority; the heading names no path.
    std::istringstream fields(line);
    std::string path;
    // The first character is looked at only after a successful read, so a blank line is skipped.
    if (fields >> path && path[0] == '/') {
      areas.push_back(KtMountTable::DecodeEscapes(path));
    }
  }
  return areas;
}

std::vector<std::string> KtSwapTable::Read() {
  std::ifstream in("/proc/swaps");
  std::stringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}
