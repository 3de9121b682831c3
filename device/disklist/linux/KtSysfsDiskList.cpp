#include "KtSysfsDiskList.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "KtSysfsText.h"

namespace fs = std::filesystem;

namespace {

// Buses a device is unplugged from while the machine runs.
constexpr const char* kHotplugBuses[] = {"usb",    "ieee1394", "firewire",
                                         "pcmcia", "memstick", "thunderbolt"};
// Buses that say how a disk is attached, named as the list shows them.
constexpr const char* kTransportBuses[] = {"usb",    "mmc",      "nvme",     "virtio",
                                           "pcmcia", "memstick", "firewire", "ieee1394"};
// The SCSI peripheral type of a CD or DVD drive.
constexpr const char kRomType[] = "5";

// An attribute's content; "" when there is none. Sysfs attributes are small: no more than a
// page is read, so that no attribute can make the list read much.
std::string ReadAttribute(const fs::path& file) {
  constexpr std::size_t kPage = 4096;
  std::ifstream in(file, std::ios::binary);
  std::string content(kPage, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<std::size_t>(in.gcount()));
  return content;
}

std::string ReadLine(const fs::path& file) { return sysfs_text::FirstLine(ReadAttribute(file)); }

std::optional<std::string> ReadText(const fs::path& file) {
  return sysfs_text::Text(ReadAttribute(file));
}

uint64_t ReadNumber(const fs::path& file) { return sysfs_text::Number(ReadAttribute(file)); }

// The bus or class a sysfs device folder belongs to: the name its "subsystem" link points at.
std::string SubsystemOf(const fs::path& folder) {
  std::error_code error;
  const fs::path target = fs::read_symlink(folder / "subsystem", error);
  return error ? std::string() : target.filename().string();
}

bool IsOneOf(const std::string& name, const char* const* begin, const char* const* end) {
  return std::any_of(begin, end, [&](const char* known) { return name == known; });
}

// "ata3": the port of an ATA or SATA controller.
bool IsAtaPort(const std::string& name) {
  return name.size() > 3 && name.compare(0, 3, "ata") == 0 &&
         std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

uint64_t ReadDeviceNumber(const fs::path& folder) {
  return sysfs_text::DeviceNumber(ReadAttribute(folder / "dev"));
}

// The node under /dev the kernel names the device by (the DEVNAME of its uevent).
std::string NodeOf(const fs::path& folder) {
  return sysfs_text::NodeName(ReadAttribute(folder / "uevent"), folder.filename().string());
}

bool IsUnder(const fs::path& path, const fs::path& folder) {
  const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

}  // namespace

KtSysfsDiskList::KtSysfsDiskList(fs::path root) : root_(std::move(root)) {}

std::vector<KtListedDisk> KtSysfsDiskList::List() const {
  std::vector<KtListedDisk> disks;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root_ / "block", error)) {
    const fs::path folder = fs::canonical(entry.path(), error);
    KtListedDisk disk;
    if (!error && Read(folder, disk) && IsListed(folder, disk)) {
      disks.push_back(std::move(disk));
    }
  }
  return disks;
}

bool KtSysfsDiskList::Describe(dev_t disk, KtListedDisk& described) const {
  std::error_code error;
  const fs::path folder = fs::canonical(
      root_ / "dev" / "block" / (std::to_string(major(disk)) + ":" + std::to_string(minor(disk))),
      error);
  if (error || fs::exists(folder / "partition")) {
    return false;
  }
  KtListedDisk read;
  if (!Read(folder, read)) {
    return false;
  }
  described = std::move(read);
  return true;
}

bool KtSysfsDiskList::Read(const fs::path& folder, KtListedDisk& disk) const {
  disk.deviceNumber = ReadDeviceNumber(folder);
  if (disk.deviceNumber == 0) {
    return false;
  }
  disk.path = NodeOf(folder);
  const uint64_t sectors = ReadNumber(folder / "size");
  disk.medium = sectors != 0;
  disk.bytes = sectors * 512;
  disk.blockSize = static_cast<uint32_t>(ReadNumber(folder / "queue" / "logical_block_size"));
  disk.traits.removable = ReadLine(folder / "removable") == "1";
  if (fs::exists(folder / "loop")) {
    disk.traits.transport = "loop";
    disk.backingFile = ReadText(folder / "loop" / "backing_file");
    disk.traits.imageBacked = disk.backingFile.has_value();
  }
  std::error_code error;
  std::vector<std::pair<uint64_t, KtListedDisk::Partition>> partitions;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_directory(error) && fs::exists(entry.path() / "partition", error)) {
      partitions.emplace_back(
          ReadNumber(entry.path() / "partition"),
          KtListedDisk::Partition{
              NodeOf(entry.path()), ReadNumber(entry.path() / "size") * 512, {}});
    }
  }
  std::sort(partitions.begin(), partitions.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [number, partition] : partitions) {
    disk.partitions.push_back(std::move(partition));
  }
  ReadDevice(folder, disk);
  return true;
}

bool KtSysfsDiskList::IsListed(const fs::path& folder, const KtListedDisk& disk) const {
  const std::string name = folder.filename().string();
  if (name.rfind("mmcblk", 0) == 0 &&
      (name.find("boot") != std::string::npos || name.find("rpmb") != std::string::npos)) {
    return false;  // an eMMC's boot areas are parts of the card, not disks
  }
  if (ReadLine(folder / "hidden") == "1" || ReadLine(folder / "device" / "type") == kRomType) {
    return false;
  }
  // Ram disks, zram, device-mapper and RAID are the kernel's own; a loop device only over a
  // file.
  if (IsUnder(folder, root_ / "devices" / "virtual")) {
    return disk.traits.imageBacked;
  }
  return true;
}

void KtSysfsDiskList::ReadDevice(const fs::path& folder, KtListedDisk& disk) const {
  std::error_code error;
  const fs::path device = fs::canonical(folder / "device", error);
  if (error) {
    return;
  }
  KtDiskTraits& traits = disk.traits;
  const std::string subsystem = SubsystemOf(device);
  if (subsystem == "scsi") {
    disk.vendor = ReadText(device / "vendor");
    disk.model = ReadText(device / "model");
  } else if (subsystem == "mmc") {
    const std::string type = ReadLine(device / "type");
    traits.memoryCard = type == "SD" || type == "MMC";
    disk.model = ReadText(device / "name");
    disk.serial = ReadText(device / "serial");
  } else if (subsystem == "nvme") {
    disk.model = ReadText(device / "model");
    disk.serial = ReadText(device / "serial");
  }

  bool scsi = false;
  const fs::path devices = root_ / "devices";
  for (fs::path at = device; IsUnder(at, devices) && at != devices; at = at.parent_path()) {
    const std::string bus = SubsystemOf(at);
    scsi = scsi || bus == "scsi";
    if (traits.transport.empty()) {
      if (IsOneOf(bus, std::begin(kTransportBuses), std::end(kTransportBuses))) {
        traits.transport = bus == "ieee1394" ? "firewire" : bus;
      } else if (IsAtaPort(at.filename().string())) {
        traits.transport = "ata";
      }
    }
    if (IsOneOf(bus, std::begin(kHotplugBuses), std::end(kHotplugBuses)) ||
        ReadLine(at / "removable") == "removable") {
      traits.hotplug = true;
    }
    // A USB device (not one of its interfaces) tells its serial number.
    if (bus == "usb" && !disk.serial && fs::exists(at / "idVendor", error)) {
      disk.serial = ReadText(at / "serial");
    }
  }
  if (traits.transport.empty() && scsi) {
    traits.transport = "scsi";
  }
  if (!disk.serial && subsystem == "scsi") {
    disk.serial = sysfs_text::UnitSerial(ReadAttribute(device / "vpd_pg80"));
  }
  // A virtio disk tells its serial number on the disk itself, not on its device.
  if (!disk.serial) {
    disk.serial = ReadText(folder / "serial");
  }
}
