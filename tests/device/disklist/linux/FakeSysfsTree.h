#pragma once

#include <filesystem>
#include <map>
#include <string>

// A small sysfs tree in a folder of a test's own, shaped as the kernel's: device folders under
// devices/ with their attributes and the link to their bus, and block disks with the links
// block/<name> and dev/block/<major>:<minor> that lead to them.
class FakeSysfsTree {
 public:
  using Attributes = std::map<std::string, std::string>;

  explicit FakeSysfsTree(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& Root() const { return root_; }

  // devices/<path>, on the bus `subsystem` ("" for none), with its attributes (a name with a
  // slash makes the folders before it).
  void Device(const std::string& path, const std::string& subsystem,
              const Attributes& attributes = {}) const;

  // The disk <name> ("8:16") at devices/<parent>/block/<name>, its device link pointing at
  // devices/<parent>; a parent of "virtual" puts it under devices/virtual/block with no device.
  void Disk(const std::string& parent, const std::string& name, const std::string& number,
            const Attributes& attributes = {}) const;

  // Partition <number> of the disk, of `sectors` 512-byte sectors.
  void Partition(const std::string& parent, const std::string& disk, const std::string& name,
                 const std::string& number, int partition, uint64_t sectors) const;

 private:
  std::filesystem::path DiskFolder(const std::string& parent, const std::string& name) const;
  static void Write(const std::filesystem::path& file, const std::string& text);

  std::filesystem::path root_;
};
