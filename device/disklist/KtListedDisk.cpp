#include "KtListedDisk.h"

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
