#pragma once

#include <cstdint>
#include <string>

// A use the running system makes of a disk: a file system mounted from the disk, one of its
// partitions or a device stacked on them (device-mapper, RAID, LVM), or an active swap area
// there.
struct KtDiskUse {
  enum class Kind { kMount, kSwap };

  uint64_t deviceNumber = 0;  // the disk, as GetDeviceNumber reports it for its handles
  Kind kind = Kind::kMount;
  std::string device;  // what is mounted or swapped on: "/dev/sdb1", "/dev/dm-0", "/swapfile"
  std::string place;   // the mount point ("/boot", "C:\"); for a swap area, the area itself
  // The system itself runs from it: its root, boot, /usr or /var file system, its Windows
  // volume, or any active swap area. Such a disk is never a card.
  bool system = false;
};
