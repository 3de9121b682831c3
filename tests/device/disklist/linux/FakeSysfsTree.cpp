/*
 * Builds a throwaway sysfs look-alike under root_ out of plain folders, text files and symlinks.
 * Devices and disks get real folders below devices/, and the bus, block/ and dev/block/ entries
 * reach them through relative links. Folders are made on demand, so a disk may come before its
 * device, but adding the same disk or partition twice throws because its link already exists.
 */
#include "FakeSysfsTree.h"

#include <fstream>

namespace fs = std::filesystem;

void FakeSysfsTree::Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // Opening truncates, so a second write to the same file replaces the first text.
  std::ofstream(file, std::ios::binary) << text;
}

void FakeSysfsTree::Device(const std::string& path, const std::string& subsystem,
                           const Attributes& attributes) const {
  const fs::path folder = root_ / "devices" / path;
  fs::create_directories(folder);
  if (!subsystem.empty()) {
    fs::create_directories(root_ / "bus" / subsystem);
    // A relative link is resolved from the folder holding it, hence the target is computed against
    // that folder.
    fs::create_directory_symlink(fs::relative(root_ / "bus" / subsystem, folder),
                                 folder / "subsystem");
  }
  for (const auto& [name, value] : attributes) {
    Write(folder / name, value);
  }
}

fs::path FakeSysfsTree::DiskFolder(const std::string& parent, const std::string& name) const {
  return root_ / "devices" / parent / "block" / name;
}

void FakeSysfsTree::Disk(const std::string& parent, const std::string& name,
                         const std::string& number, const Attributes& attributes) const {
  const fs::path folder = DiskFolder(parent, name);
  fs::create_directories(folder);
  Write(folder / "dev", number + "\n");
  Write(folder / "uevent", "MAJOR=x\nDEVNAME=" + name + "\nDEVTYPE=disk\n");
  Write(folder / "removable", "0\n");
  // Written after the defaults, so a caller's "removable" of "1\n" replaces the "0\n" above.
  for (const auto& [attribute, value] : attributes) {
    Write(folder / attribute, value);
  }
  if (parent != "virtual") {
    fs::create_directory_symlink(fs::relative(root_ / "devices" / parent, folder),
                                 folder / "device");
  }
  fs::create_directories(root_ / "block");
  fs::create_directory_symlink(fs::relative(folder, root_ / "block"), root_ / "block" / name);
  fs::create_directories(root_ / "dev" / "block");
  // For loop0 numbered 7:0 this makes dev/block/7:0 point to ../../devices/virtual/block/loop0.
  fs::create_directory_symlink(fs::relative(folder, root_ / "dev" / "block"),
                               root_ / "dev" / "block" / number);
}

void FakeSysfsTree::Partition(const std::string& parent, const std::string& disk,
                              const std::string& name, const std::string& number, int partition,
                              uint64_t sectors) const {
  // A partition lives inside its disk's folder and gets no link in block/, which therefore holds
  // whole disks only.
  const fs::path folder = DiskFolder(parent, disk) / name;
  Write(folder / "partition", std::to_string(partition) + "\n");
  Write(folder / "size", std::to_string(sectors) + "\n");
  Write(folder / "dev", number + "\n");
  Write(folder / "uevent", "DEVNAME=" + name + "\nDEVTYPE=partition\n");
  fs::create_directories(root_ / "dev" / "block");
  fs::create_directory_symlink(fs::relative(folder, root_ / "dev" / "block"),
                               root_ / "dev" / "block" / number);
}
