/*
 * Turns mounts and swap areas into one use for each whole disk beneath them. Collect reaches the
 * system only through the functions in Sources, and Read supplies those that use sysfs and stat.
 * Mounts are added before swap areas, so where a disk has both, KtDiskList names a system mount as
 * the reason for its refusal.
 */
#include "KtDiskUses.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include "KtSwapTable.h"
#include "KtSysfsDisk.h"

namespace {

constexpr const char* kSystemMountPoints[] = {"/", "/boot", "/boot/efi", "/usr", "/var"};

dev_t BlockDeviceOf(const std::string& path) {
  struct stat st {};
  // For a block node st_rdev is the device it names, while st_dev would be the file system the
  // node lies in.
  return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) ? st.st_rdev : 0;
}

dev_t FileSystemOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

// A mount on a RAID over two disks becomes two uses that differ only in deviceNumber.
void Add(std::vector<KtDiskUse>& uses, const std::vector<dev_t>& disks, KtDiskUse use) {
  for (const dev_t disk : disks) {
    use.deviceNumber = disk;
    uses.push_back(use);
  }
}

}  // namespace

// Matches whole paths only: "/var" is a system mount point, "/var/log" is not.
bool KtDiskUses::IsSystemMountPoint(const std::string& mountPoint) {
  return std::find(std::begin(kSystemMountPoints), std::end(kSystemMountPoints), mountPoint) !=
         std::end(kSystemMountPoints);
}

std::vector<KtDiskUse> KtDiskUses::Collect(const std::vector<KtMountTable::Mount>& mounts,
                                           const std::vector<std::string>& swapAreas,
                                           const Sources& sources) {
  std::vector<KtDiskUse> uses;
  for (const KtMountTable::Mount& mount : mounts) {
    // The number the mount shows leads to its disks; where it is anonymous, the source does.
    std::vector<dev_t> disks =
        mount.device != 0 ? sources.disksUnder(mount.device) : std::vector<dev_t>{};
    // Sources that are no path, such as "tmpfs", are left out here; with no disks found, the mount
    // adds no use.
    if (disks.empty() && !mount.source.empty() && mount.source[0] == '/') {
      if (const dev_t device = sources.blockDeviceOf(mount.source); device != 0) {
        disks = sources.disksUnder(device);
      }
    }
    Add(uses, disks,
        KtDiskUse{0, KtDiskUse::Kind::kMount, mount.source, mount.mountPoint,
                  IsSystemMountPoint(mount.mountPoint)});
  }
  for (const std::string& area : swapAreas) {
    // A swap partition lies on its disk; a swap file on the disk of its file system.
    dev_t device = sources.blockDeviceOf(area);
    // A swap file is no block node and gives 0 above.
    if (device == 0) {
      device = sources.fileSystemOf(area);
    }
    if (device != 0) {
      Add(uses, sources.disksUnder(device), KtDiskUse{0, KtDiskUse::Kind::kSwap, area, area, true});
    }
  }
  return uses;
}

std::vector<KtDiskUse> KtDiskUses::Read() {
  return Collect(KtMountTable::Read(), KtSwapTable::Read(),
                 Sources{&KtSysfsDisk::DisksUnder, &BlockDeviceOf, &FileSystemOf});
}
