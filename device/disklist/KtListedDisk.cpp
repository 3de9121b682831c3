/*
 * Gathers the mount points of a listed disk from its partitions and its other mounts, and tells
 * whether two listings describe the same disk.
 */
#include "KtListedDisk.h"

#include <algorithm>

std::vector<std::string> KtListedDisk::MountPoints() const {
  std::vector<std::string> points;
  for (const Partition& partition : partitions) {
    points.insert(points.end(), partition.mountPoints.begin(), partition.mountPoints.end());
  }
  for (const KtDiskUse& use : otherMounts) {
    points.push_back(use.place);
  }
  return points;
}

// Mounts, traits, serial and refusal do not count, so unmounting a card leaves it the same disk.
// Partitions must agree in number and order.
bool KtListedDisk::SameDisk(const KtListedDisk& other) const {
  const auto samePartition = [](const Partition& a, const Partition& b) {
    return a.path == b.path && a.bytes == b.bytes;
  };
  return path == other.path && deviceNumber == other.deviceNumber && medium == other.medium &&
         bytes == other.bytes && blockSize == other.blockSize && backingFile == other.backingFile &&
         std::equal(partitions.begin(), partitions.end(), other.partitions.begin(),
                    other.partitions.end(), samePartition);
}
