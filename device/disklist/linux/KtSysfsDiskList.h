#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

#include "KtListedDisk.h"

// The whole disks the kernel shows under sysfs, described as the list of cards shows them,
// from a sysfs tree whose root is given (the machine's /sys, or a small tree of a test's own):
//
// - <root>/block/<name>: size (512-byte sectors; 0 for a reader without a card), removable,
//   queue/logical_block_size, loop/backing_file, the partitions' folders (a "partition" file,
//   their start and size), and the "dev" and "uevent" (DEVNAME) that name it.
// - Its device folder (<name>/device) and that folder's parents up to <root>/devices: the bus
//   each sits on (their "subsystem" link: usb, mmc, scsi, nvme, virtio, ...; an ata port by its
//   name), a parent the kernel marks "removable" (a hot-plug port), an mmc card's type (SD,
//   MMC), and who the disk is: a SCSI device's vendor and model, an NVMe controller's or mmc
//   card's model (name) and serial, a USB device's serial; a virtio disk's serial is the
//   disk's own "serial" attribute.
//
// Listed: whole disks only, no ram disks (nor any other virtual disk but a loop device over a
// file), no CD drives, no mmc boot partitions. Nothing is opened but sysfs files.
class KtSysfsDiskList {
 public:
  explicit KtSysfsDiskList(std::filesystem::path root = "/sys");

  std::vector<KtListedDisk> List() const;

  // The whole disk of the device number (<root>/dev/block/<major>:<minor>), listed or not;
  // false when sysfs shows no such disk.
  bool Describe(dev_t disk, KtListedDisk& described) const;

 private:
  // Fills `disk` from its folder under <root>/devices; false when it is no disk to list.
  bool Read(const std::filesystem::path& folder, KtListedDisk& disk) const;
  bool IsListed(const std::filesystem::path& folder, const KtListedDisk& disk) const;
  // The bus, hot-plug state, memory card type and identity from the device's parents.
  void ReadDevice(const std::filesystem::path& folder, KtListedDisk& disk) const;

  std::filesystem::path root_;
};
