#pragma once

#include <string>

// What the file system says a card's name is, as the card opener found it.
struct KtCardIdentity {
  enum class Kind {
    kDriveLetter,  // a volume's drive letter
    kBlockDevice,  // a block device or physical drive (a partition's node names its disk)
    kImageFile,    // a regular file there now
    kMissing,      // nothing there yet (a link to nothing included): -size may create it
    kOther,        // anything else: a folder, a device that is no disk, a path not reachable
  };

  Kind kind = Kind::kOther;
  // Equal for two names of one card: a block device by its whole disk, a file by the file it
  // is (whichever link or path names it), a file not there yet by the absolute path its links
  // lead to, a drive letter by its letter.
  std::string key;
};
