#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KtDiskTraits.h"
#include "KtDiskUse.h"

// A whole disk of the machine as the list of cards shows it: what the system tells of it
// without opening it, then (KtDiskList) the uses the running system makes of it and the line
// a run that writes would refuse it with.
struct KtListedDisk {
  struct Partition {
    std::string path;  // "/dev/sdb1", "G:"
    uint64_t bytes = 0;
    // Where the system mounted it: the platform's own, or the mount table's (KtDiskList).
    std::vector<std::string> mountPoints;
  };

  std::string path;           // how -d names it: "/dev/sdb", "\\.\PhysicalDrive2", "G:"
  uint64_t deviceNumber = 0;  // as KtDiskUse::deviceNumber names the disk
  bool medium = false;        // a card is in the reader (an empty slot reports no size)
  uint64_t bytes = 0;         // 0 without a medium
  uint32_t blockSize = 0;     // logical block size; 0 where unknown
  KtDiskTraits traits;
  std::optional<std::string> vendor;
  std::optional<std::string> model;
  std::optional<std::string> serial;
  std::optional<std::string> backingFile;  // a loop device's image file
  std::vector<Partition> partitions;

  // --- from the system's uses of its disks ---
  // File systems mounted from the disk itself or from devices stacked on it (device-mapper,
  // RAID); those of its partitions are in `partitions`.
  std::vector<KtDiskUse> otherMounts;
  // The first use that makes it the running system's disk; none for any other disk.
  std::optional<KtDiskUse> systemUse;
  std::string refusal;  // the line a run that writes would refuse it with; "" for a card

  // Every mount point of the disk and its partitions.
  std::vector<std::string> MountPoints() const;
  // Whether `other` describes the same disk holding the same medium: the same name, device
  // number, size, block size, image file and partitions (a loop device attached to another
  // file, a card put in or taken out make it another).
  bool SameDisk(const KtListedDisk& other) const;
};
