#pragma once

#include <string>

// How a card is named with -d on this platform: by a drive letter, or by a path to a device or
// to a card image file. Each platform folder holds its own rule and its own lines of help.
namespace drive_naming {

// True when a -d argument names a device or a card image file by its path; otherwise its
// first character is a drive letter.
bool IsPath(const std::string& argument);

// The help lines on naming a card by a path, printed after the usage text: what a path may
// name on this platform, with examples, and how a path is told from a drive letter.
const char* PathUsageLines();

}  // namespace drive_naming
