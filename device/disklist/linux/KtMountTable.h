#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The file systems mounted in this process's view, from /proc/self/mountinfo.
class KtMountTable {
 public:
  struct Mount {
    dev_t device = 0;        // the device number the kernel shows for the mount
    std::string source;      // the mount source, e.g. /dev/sdb1
    std::string mountPoint;  // escapes (\040 for a blank) decoded
  };

  // Parses the text of a mountinfo file; lines it cannot read are skipped.
  static std::vector<Mount> Parse(const std::string& text);
  static std::vector<Mount> Read();

  // A field of the kernel's tables with its octal escapes (\040 for a blank) decoded.
  static std::string DecodeEscapes(const std::string& field);

  // A plain unmount (no lazy or forced detach): a busy file system stays mounted.
  static bool Unmount(const std::string& mountPoint);
};
