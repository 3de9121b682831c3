/*
 * Reduces different spellings of one card to one key, with a prefix that keeps letters, drive
 * numbers and file paths from colliding.
 */
#include <algorithm>
#include <cctype>
#include <string>

#include "KtDriveNaming.h"
#include "KtWindowsPaths.h"

// Windows compares names without regard to case.
std::string drive_naming::CardKey(const std::string& name) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  const auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  if (!IsPath(name)) {
    return "letter " + lower(name.substr(0, 1));
  }
  if (const auto index = kt::windows::PhysicalDriveIndex(name)) {
    return "drive " + std::to_string(*index);
  }
  return "path " + lower(AbsolutePath(name));
}
