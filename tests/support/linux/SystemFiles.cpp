/*
 * Small queries on kernel state; neither function keeps anything between calls, so callers can
 * poll them.
 */
#include "SystemFiles.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "KtMountTable.h"

std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

bool IsMounted(const std::string& mountPoint) {
  const std::vector<KtMountTable::Mount> mounts = KtMountTable::Read();
  // The paths are compared exactly: "/mnt/a/" does not match a mount listed as "/mnt/a".
  return std::any_of(mounts.begin(), mounts.end(), [&](const KtMountTable::Mount& mount) {
    return mount.mountPoint == mountPoint;
  });
}
