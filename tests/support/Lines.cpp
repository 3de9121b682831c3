/*
 * Splits text at newline characters: "a\n\nb" gives three lines, "a\n" just one.
 */
#include "Lines.h"

#include <sstream>

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}
