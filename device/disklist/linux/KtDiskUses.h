#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "KtDiskUse.h"
#include "KtMountTable.h"

// The uses the running system makes of its disks, from its mount table, its swap areas and
// sysfs: each mounted block device and each swap area, on every whole disk beneath it.
class KtDiskUses {
 public:
  // Where the world is read from: the disks beneath a device (empty for a device the kernel
  // does not know, such as the anonymous numbers of some file systems), the device a block
  // node names, and the device of the file system that holds a file (0 when there is none).
  struct Sources {
    std::function<std::vector<dev_t>(dev_t)> disksUnder;
    std::function<dev_t(const std::string&)> blockDeviceOf;
    std::function<dev_t(const std::string&)> fileSystemOf;
  };

  // The mount points from which the system itself runs.
  static bool IsSystemMountPoint(const std::string& mountPoint);

  static std::vector<KtDiskUse> Collect(const std::vector<KtMountTable::Mount>& mounts,
                                        const std::vector<std::string>& swapAreas,
                                        const Sources& sources);
  // From /proc/self/mountinfo, /proc/swaps and sysfs.
  static std::vector<KtDiskUse> Read();
};
