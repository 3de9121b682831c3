/*
 * Answers questions about block devices from the directory sysfs keeps for each. Directory turns a
 * device number into that path, and the other methods read small attribute files below it. A
 * device the kernel does not know gives an empty path, which the callers turn into 0, false or an
 * empty result. Nothing is cached, so two calls may see different states when a card is pulled in
 * between.
 */
#include "KtSysfsDisk.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A missing or unreadable file gives "", which ParseDevice and ReadNumber turn into 0.
std::string ReadFirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// "8:17" as a device number, or 0.
dev_t ParseDevice(const std::string& text) {
  unsigned int major = 0;
  unsigned int minor = 0;
  if (std::sscanf(text.c_str(), "%u:%u", &major, &minor) != 2) {
    return 0;
  }
  return makedev(major, minor);
}

uint64_t ReadNumber(const std::filesystem::path& file) {
  // std::stoull throws on text without a number and on one too large.
  try {
    return std::stoull(ReadFirstLine(file));
  } catch (...) {
    return 0;
  }
}

// Stacks are a few levels deep; a deeper walk is a loop in what sysfs showed.
constexpr int kMaxStackDepth = 16;

// Walks down from a device to the whole disks beneath it: through its slaves if it has any,
// otherwise from a partition to its disk. A volume stacked on sdb1 leads to sdb1, then to sdb,
// which is added.
void CollectDisksUnder(dev_t device, int depth, std::vector<dev_t>& disks) {
  const std::filesystem::path directory = KtSysfsDisk::Directory(device);
  if (directory.empty() || depth > kMaxStackDepth) {
    return;
  }
  std::vector<dev_t> slaves;
  std::error_code error;
  // With the error code, a device without a slaves directory gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(directory / "slaves", error)) {
    if (const dev_t slave = ParseDevice(ReadFirstLine(entry.path() / "dev")); slave != 0) {
      slaves.push_back(slave);
    }
  }
  if (slaves.empty()) {
    const dev_t disk = KtSysfsDisk::WholeDisk(device);
    // WholeDisk returns the device itself for a whole disk, which ends the walk.
    if (disk != 0 && disk != device) {
      CollectDisksUnder(disk, depth + 1,
                        disks);  // a partition of a disk that may be stacked itself
    } else if (disk != 0 && std::find(disks.begin(), disks.end(), disk) == disks.end()) {
      // Two slaves may be partitions of one disk, which is listed once.
      disks.push_back(disk);
    }
    return;
  }
  for (const dev_t slave : slaves) {
    CollectDisksUnder(slave, depth + 1, disks);
  }
}

}  // namespace

std::vector<dev_t> KtSysfsDisk::DisksUnder(dev_t device) {
  std::vector<dev_t> disks;
  CollectDisksUnder(device, 0, disks);
  return disks;
}

std::string KtSysfsDisk::Directory(dev_t device) {
  std::error_code error;
  const auto link =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  // The entry is a symbolic link; it is resolved so that parent_path() leads to the real parent
  // device, and resolving fails for an unknown number.
  const auto resolved = std::filesystem::canonical(link, error);
  return error ? std::string() : resolved.string();
}

dev_t KtSysfsDisk::WholeDisk(dev_t device) {
  const std::filesystem::path directory = Directory(device);
  if (directory.empty()) {
    return 0;
  }
  // Only the directory of a partition holds a file of this name.
  if (!std::filesystem::exists(directory / "partition")) {
    return device;
  }
  // The directory of a partition lies inside that of its disk: from .../sdb/sdb1 the file read is
  // .../sdb/dev.
  return ParseDevice(ReadFirstLine(directory.parent_path() / "dev"));
}

uint32_t KtSysfsDisk::PartitionNumber(dev_t device) {
  const std::filesystem::path directory = Directory(device);
  if (directory.empty() || !std::filesystem::exists(directory / "partition")) {
    return 0;
  }
  return static_cast<uint32_t>(ReadNumber(directory / "partition"));
}

std::string KtSysfsDisk::NodeOf(dev_t device) {
  const std::filesystem::path directory = Directory(device);
  if (directory.empty()) {
    return {};
  }
  std::ifstream uevent(directory / "uevent");
  std::string line;
  while (std::getline(uevent, line)) {
    // Matches only at the start of the line. The prefix is 8 characters long, so "DEVNAME=sdb1"
    // gives "/dev/sdb1".
    if (line.rfind("DEVNAME=", 0) == 0) {
      const std::string node = "/dev/" + line.substr(8);
      struct stat st {};
      // The name alone is not enough: the node must exist and carry this very device number, or
      // the caller could open another disk.
      if (::stat(node.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device) {
        return node;
      }
      return {};
    }
  }
  return {};
}

bool KtSysfsDisk::IsRemovable(dev_t disk) {
  const std::filesystem::path directory = Directory(disk);
  return !directory.empty() && ReadFirstLine(directory / "removable") == "1";
}

bool KtSysfsDisk::IsReadOnly(dev_t disk) {
  const std::filesystem::path directory = Directory(disk);
  return !directory.empty() && ReadFirstLine(directory / "ro") == "1";
}

std::vector<KtSysfsDisk::Partition> KtSysfsDisk::Partitions(dev_t disk) {
  std::vector<Partition> partitions;
  const std::filesystem::path directory = Directory(disk);
  if (directory.empty()) {
    return partitions;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    // The disk's directory also holds attributes and other subdirectories, which have no such
    // file.
    if (!std::filesystem::exists(entry.path() / "partition")) {
      continue;
    }
    Partition partition;
    partition.number = static_cast<uint32_t>(ReadNumber(entry.path() / "partition"));
    partition.startSector = ReadNumber(entry.path() / "start");
    partition.sectors = ReadNumber(entry.path() / "size");
    partition.device = ParseDevice(ReadFirstLine(entry.path() / "dev"));
    partitions.push_back(partition);
  }
  // Directory entries come in no set order. Sorting by number puts partition 2 before partition
  // 10.
  std::sort(partitions.begin(), partitions.end(),
            [](const Partition& a, const Partition& b) { return a.number < b.number; });
  return partitions;
}
