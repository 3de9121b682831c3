#pragma once

#include <string>

// How a card is named with -d: by a drive letter, or by a path to a device or to a card image
// file. The rule that tells them apart is the same everywhere; each platform folder holds what a
// drive letter means there and its own lines of help.
namespace drive_naming {

// True when a -d argument names a device or a card image file by its path: anything but one
// character or a letter and a colon ("card.img" is the file in the current folder). Otherwise
// its first character is a drive letter.
bool IsPath(const std::string& argument);

// The help lines on naming a card by a path, printed after the usage text: what a path may
// name on this platform, with examples, and how a path is told from a drive letter.
const char* PathUsageLines();

// Why a drive letter names no card on this platform, or nullptr where drive letters name cards.
const char* LetterRefusal();

}  // namespace drive_naming
