#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// What the kernel tells about a block device through /sys/dev/block/<major>:<minor>.
class KtSysfsDisk {
 public:
  struct Partition {
    uint32_t number = 0;
    uint64_t startSector = 0;  // 512-byte sectors, whatever the logical block size
    uint64_t sectors = 0;
    dev_t device = 0;
  };

  // The whole disk that holds the device (the device itself when it is a whole disk), or 0
  // when the kernel knows no such block device.
  static dev_t WholeDisk(dev_t device);
  // The partition number of a partition, 0 for a whole disk.
  static uint32_t PartitionNumber(dev_t device);
  // The node under /dev that names the device, or "" when there is none.
  static std::string NodeOf(dev_t device);
  static bool IsRemovable(dev_t disk);
  // The disk's ro attribute: the kernel holds it read-only (a write-protected card).
  static bool IsReadOnly(dev_t disk);
  // The kernel's partitions of a whole disk, by number.
  static std::vector<Partition> Partitions(dev_t disk);

  // The whole disks a device lies on: its own whole disk, or for a device stacked on others
  // (device-mapper, RAID, LVM: it lists them under slaves/) the disks beneath them all. Empty
  // when the kernel knows no such block device.
  static std::vector<dev_t> DisksUnder(dev_t device);

  static std::string Directory(dev_t device);
};
