#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "KtOpenMode.h"

// What a transport opens as its volume: a drive letter, or a path that names a block device
// node or a card image file (with the image size asked for on the command line, 0 for none),
// and how: for a run that writes, or for reading only; and whether a run that writes may take
// a fixed disk (-allow-fixed).
struct KtVolumeTarget {
  char16_t driveLetter = 0;  // 0 when the target is a path
  std::string path;
  uint64_t imageSize = 0;
  KtOpenMode mode = KtOpenMode::kWrite;
  bool allowFixedDisk = false;

  static KtVolumeTarget ForLetter(char16_t letter, KtOpenMode openMode = KtOpenMode::kWrite) {
    return KtVolumeTarget{letter, {}, 0, openMode, false};
  }
  static KtVolumeTarget ForPath(std::string devicePath, uint64_t size,
                                KtOpenMode openMode = KtOpenMode::kWrite) {
    return KtVolumeTarget{0, std::move(devicePath), size, openMode, false};
  }

  bool IsLetter() const { return driveLetter != 0; }
  bool IsReadOnly() const { return mode == KtOpenMode::kReadOnly; }
  // How the target is named in a line to the user: "G:" or the path.
  std::string Name() const {
    return IsLetter() ? std::string(1, static_cast<char>(driveLetter)) + ":" : path;
  }
};
