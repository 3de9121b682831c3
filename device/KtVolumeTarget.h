#pragma once

#include <cstdint>
#include <string>
#include <utility>

// What a transport opens as its volume: a drive letter, or a path that names a block device
// node or a card image file (with the image size asked for on the command line, 0 for none).
struct KtVolumeTarget {
  char16_t driveLetter = 0;  // 0 when the target is a path
  std::string path;
  uint64_t imageSize = 0;

  static KtVolumeTarget ForLetter(char16_t letter) { return KtVolumeTarget{letter, {}, 0}; }
  static KtVolumeTarget ForPath(std::string devicePath, uint64_t size) {
    return KtVolumeTarget{0, std::move(devicePath), size};
  }

  bool IsLetter() const { return driveLetter != 0; }
};
