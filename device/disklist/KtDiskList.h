#pragma once

#include <string>
#include <vector>

#include "KtListedDisk.h"

class KtStorageSystem;

// The disks a card could be, for -list: the storage system's whole disks, each with the uses
// the running system makes of it and, where a run that writes would refuse it, the line it
// would be refused with (the system disk, then a fixed disk). Cards come first, then the
// refused disks; each group in the order of their names as the kernel counts them (loop2
// before loop10, sdz before sdaa). Only reads what the system tells: no disk is opened.
class KtDiskList {
 public:
  static std::vector<KtListedDisk> Read(KtStorageSystem& system);

  // The disks as the platform listed them, completed with the system's uses and sorted.
  static std::vector<KtListedDisk> Complete(std::vector<KtListedDisk> disks,
                                            const std::vector<KtDiskUse>& uses);

  // The refusal of a run that writes on the disk: the system disk's line, the fixed disk's
  // line, or "".
  static std::string RefusalOf(const KtListedDisk& disk);

  // Names compared with their runs of digits by value.
  static bool NameBefore(const std::string& a, const std::string& b);
};
