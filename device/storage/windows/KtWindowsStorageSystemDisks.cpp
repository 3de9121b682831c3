// Which disks a card could be, as the storage stack tells: the physical drives with their bus
// type, removable-media flag, maker and size, the drive letters of their volumes, and the
// removable volumes the stack shows no physical drive for. Everything is opened for queries
// only: no access to any disk's data is asked for.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "KtWinHandle.h"
#include "KtWindowsPaths.h"
#include "KtWindowsStorageSystem.h"

namespace {

// Physical drive numbers may have gaps; beyond this many none is looked for.
constexpr uint32_t kPhysicalDrivesSearched = 64;
// A removable volume the storage stack shows on no physical drive gets a number no disk use
// can have.
constexpr uint64_t kNoDiskNumber = ~uint64_t{0};

// Opened for queries only (no access to the data), shared with everyone.
KtWinHandle OpenForQueries(const std::wstring& path) {
  return KtWinHandle(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
}

// A volume's (or a disk's) own length; nothing where the system tells none.
std::optional<uint64_t> LengthOf(HANDLE handle) {
  GET_LENGTH_INFORMATION length{};
  DWORD returned = 0;
  if (!::DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length,
                         &returned, nullptr)) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(length.Length.QuadPart);
}

// The disk's size; false without a medium (an empty reader answers ERROR_NOT_READY).
bool DiskSize(HANDLE handle, uint64_t& bytes, uint32_t& blockSize) {
  DISK_GEOMETRY_EX geometry{};
  DWORD returned = 0;
  if (!::DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry,
                         sizeof geometry, &returned, nullptr)) {
    return false;
  }
  bytes = static_cast<uint64_t>(geometry.DiskSize.QuadPart);
  blockSize = geometry.Geometry.BytesPerSector;
  return bytes != 0;
}

// The drive type Windows gives the letter's root ("G:\\"): a removable drive, whatever the
// disk's descriptor says.
bool RemovableLetter(char letter) {
  const char root[] = {letter, ':', '\\', '\0'};
  return ::GetDriveTypeA(root) == DRIVE_REMOVABLE;
}

bool RemovableGeometry(HANDLE handle) {
  DISK_GEOMETRY geometry{};
  DWORD returned = 0;
  return ::DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry,
                           sizeof geometry, &returned, nullptr) &&
         geometry.MediaType == RemovableMedia;
}

std::optional<std::string> Known(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == ' ') {
    trimmed.pop_back();
  }
  while (!trimmed.empty() && trimmed.front() == ' ') {
    trimmed.erase(trimmed.begin());
  }
  return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

// A lettered volume: its letter and the disk it lies on, where the stack tells one.
struct LetteredVolume {
  char letter = 0;
  bool removable = false;
  std::optional<DWORD> disk;
  uint64_t bytes = 0;
};

std::vector<LetteredVolume> LetteredVolumes() {
  std::vector<LetteredVolume> volumes;
  const DWORD letters = ::GetLogicalDrives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if ((letters & (1u << (letter - 'A'))) == 0) {
      continue;
    }
    const char root[] = {letter, ':', '\\', '\0'};
    const UINT type = ::GetDriveTypeA(root);
    if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED) {
      continue;  // CD drives, network shares, RAM disks
    }
    LetteredVolume volume;
    volume.letter = letter;
    volume.removable = type == DRIVE_REMOVABLE;
    const KtWinHandle handle =
        OpenForQueries(kt::windows::VolumePath(static_cast<char16_t>(letter)));
    if (handle.IsOpen()) {
      STORAGE_DEVICE_NUMBER reported{};
      KtDeviceNumber number;
      DWORD returned = 0;
      if (::DeviceIoControl(handle.Get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &reported,
                            sizeof reported, &returned, nullptr) &&
          KtWindowsStorageSystem::DiskNumber(reported, number)) {
        volume.disk = static_cast<DWORD>(number.deviceNumber);
      }
      uint32_t blockSize = 0;
      DiskSize(handle.Get(), volume.bytes, blockSize);
      if (const std::optional<uint64_t> length = LengthOf(handle.Get())) {
        volume.bytes = *length;
      }
    }
    volumes.push_back(volume);
  }
  return volumes;
}

KtListedDisk::Partition PartitionOf(const LetteredVolume& volume) {
  const std::string name{volume.letter, ':'};
  return KtListedDisk::Partition{name, volume.bytes, {name + "\\"}};
}

}  // namespace

KtDiskTraits KtWindowsStorageSystem::TraitsOf(STORAGE_BUS_TYPE bus, bool removableMedia) {
  KtDiskTraits traits;
  traits.removable = removableMedia;
  switch (bus) {
    case BusTypeUsb:
      traits.transport = "usb";
      traits.hotplug = true;
      break;
    case BusType1394:
      traits.transport = "firewire";
      traits.hotplug = true;
      break;
    case BusTypeSd:
      traits.transport = "sd";
      traits.memoryCard = true;
      break;
    case BusTypeMmc:
      traits.transport = "mmc";
      traits.memoryCard = true;
      break;
    case BusTypeFileBackedVirtual:
      traits.transport = "virtual disk file";
      traits.imageBacked = true;
      break;
    case BusTypeAta:
      traits.transport = "ata";
      break;
    case BusTypeAtapi:
      traits.transport = "atapi";
      break;
    case BusTypeSata:
      traits.transport = "sata";
      break;
    case BusTypeNvme:
      traits.transport = "nvme";
      break;
    case BusTypeScsi:
      traits.transport = "scsi";
      break;
    case BusTypeSas:
      traits.transport = "sas";
      break;
    case BusTypeRAID:
      traits.transport = "raid";
      break;
    case BusTypeiScsi:
      traits.transport = "iscsi";
      break;
    case BusTypeVirtual:
      traits.transport = "virtual";
      break;
    case BusTypeSpaces:
      traits.transport = "storage spaces";
      break;
    default:
      break;
  }
  return traits;
}

bool KtWindowsStorageSystem::DescribeDisk(const KtStorageHandle& handle, KtDiskTraits& traits) {
  const Entry* entry = Find(handle);
  if (entry == nullptr || entry->image) {
    return false;
  }
  // The medium-type flag of the geometry and the drive type of the letter count as well: some
  // readers' descriptors leave the removable-media flag clear.
  const bool removableFlag =
      RemovableGeometry(entry->handle.Get()) ||
      (entry->letter != 0 && RemovableLetter(static_cast<char>(entry->letter)));
  const std::vector<uint8_t> bytes = DescriptorBytes(entry->handle.Get());
  KtStorageDescriptor descriptor;
  KtDiskTraits described;
  std::string serial;
  if (!ParseDeviceFacts(bytes.data(), bytes.size(), descriptor, described, serial)) {
    if (!removableFlag) {
      return false;
    }
    described = KtDiskTraits{};
  }
  described.removable = described.removable || removableFlag;
  traits = described;
  return true;
}

std::optional<std::string> KtWindowsStorageSystem::DiskSerial(const KtStorageHandle& handle) {
  const Entry* entry = Find(handle);
  if (entry == nullptr || entry->image) {
    return std::nullopt;
  }
  const std::vector<uint8_t> bytes = DescriptorBytes(entry->handle.Get());
  KtStorageDescriptor descriptor;
  KtDiskTraits traits;
  std::string serial;
  if (!ParseDeviceFacts(bytes.data(), bytes.size(), descriptor, traits, serial)) {
    return std::nullopt;
  }
  return Known(serial);
}

std::vector<KtListedDisk> KtWindowsStorageSystem::ListDisks() {
  const std::vector<LetteredVolume> volumes = LetteredVolumes();
  std::vector<KtListedDisk> disks;
  std::vector<DWORD> found;
  for (uint32_t index = 0; index < kPhysicalDrivesSearched; ++index) {
    const KtWinHandle handle = OpenForQueries(kt::windows::PhysicalDrivePath(index));
    if (!handle.IsOpen()) {
      continue;
    }
    KtListedDisk disk;
    disk.path = "\\\\.\\PhysicalDrive" + std::to_string(index);
    disk.deviceNumber = index;
    const std::vector<uint8_t> bytes = DescriptorBytes(handle.Get());
    KtStorageDescriptor descriptor;
    std::string serial;
    if (ParseDeviceFacts(bytes.data(), bytes.size(), descriptor, disk.traits, serial)) {
      disk.vendor = Known(descriptor.vendor);
      disk.model = Known(descriptor.product);
      disk.serial = Known(serial);
    }
    disk.traits.removable = disk.traits.removable || RemovableGeometry(handle.Get());
    disk.medium = DiskSize(handle.Get(), disk.bytes, disk.blockSize);
    for (const LetteredVolume& volume : volumes) {
      if (volume.disk == index) {
        disk.partitions.push_back(PartitionOf(volume));
        disk.traits.removable = disk.traits.removable || volume.removable;
      }
    }
    found.push_back(index);
    disks.push_back(std::move(disk));
  }
  // A removable volume on no physical drive found (a reader whose drive the stack hides): the
  // letter is the disk.
  for (const LetteredVolume& volume : volumes) {
    const bool onFoundDisk =
        volume.disk && std::find(found.begin(), found.end(), *volume.disk) != found.end();
    if (!volume.removable || onFoundDisk) {
      continue;
    }
    KtListedDisk disk;
    disk.path = std::string{volume.letter, ':'};
    disk.deviceNumber = volume.disk ? *volume.disk : kNoDiskNumber;
    disk.traits.removable = true;
    disk.medium = volume.bytes != 0;
    disk.bytes = volume.bytes;
    disks.push_back(std::move(disk));
  }
  return disks;
}

// A slot is a drive letter ("G:") or a physical drive. The drive is opened for queries only
// and asked whether a medium is in (IOCTL_STORAGE_CHECK_VERIFY2 makes the reader check; an
// empty one answers ERROR_NOT_READY or ERROR_NO_MEDIA_IN_DRIVE), then for the medium's size
// and serial number; the handle is closed at once.
KtSlotMedium KtWindowsStorageSystem::ProbeSlot(const std::string& path) {
  KtSlotMedium medium;
  const bool letter = path.size() == 2 && path[1] == ':';
  const std::wstring node = letter ? kt::windows::VolumePath(static_cast<char16_t>(path[0]))
                                   : kt::windows::WidePath(path);
  const KtWinHandle handle = OpenForQueries(node);
  if (!handle.IsOpen()) {
    return medium;
  }
  medium.node = path;
  medium.state = KtSlotMedium::State::kNoMedium;
  DWORD returned = 0;
  // Asking the drive for its medium: a reader without one says it is not ready. A drive that
  // cannot be asked (a disk whose medium never changes, a device the system maps to a file)
  // is told by its length alone, and so is one whose medium has just changed.
  if (!::DeviceIoControl(handle.Get(), IOCTL_STORAGE_CHECK_VERIFY2, nullptr, 0, nullptr, 0,
                         &returned, nullptr)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_NOT_READY || error == ERROR_NO_MEDIA_IN_DRIVE ||
        error == ERROR_DEVICE_NOT_CONNECTED) {
      return medium;
    }
  }
  // The length of the medium, which the system tells a handle that may read only (opened
  // for reading as -i opens a card: nothing locked, nothing written, closed at once); a drive
  // that keeps no length of its own is sized by its geometry, as a run sizes the card.
  const KtWinHandle reading(::CreateFileW(node.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
  if (!reading.IsOpen()) {
    return medium;
  }
  // A drive letter names a volume, whose own length changes when a run lays the card out anew
  // (a first partition of another size behind the same letter): the card is sized by the disk
  // the volume lies on, its geometry, so that a card left in stays the card it was.
  uint64_t size = 0;
  uint32_t blockSize = 0;
  const auto byDisk = [&] { return DiskSize(reading.Get(), size, blockSize); };
  const auto byLength = [&] {
    const std::optional<uint64_t> length = LengthOf(reading.Get());
    size = length.value_or(0);
    return size > 0;
  };
  if (!(letter ? byDisk() || byLength() : byLength() || byDisk())) {
    return medium;
  }
  medium.state = KtSlotMedium::State::kCard;
  medium.bytes = size;
  STORAGE_DEVICE_NUMBER reported{};
  KtDeviceNumber number;
  if (::DeviceIoControl(handle.Get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &reported,
                        sizeof reported, &returned, nullptr) &&
      DiskNumber(reported, number)) {
    medium.device = number.deviceNumber;
  }
  const std::vector<uint8_t> bytes = DescriptorBytes(handle.Get());
  KtStorageDescriptor descriptor;
  KtDiskTraits traits;
  std::string serial;
  if (ParseDeviceFacts(bytes.data(), bytes.size(), descriptor, traits, serial)) {
    medium.serial = Known(serial).value_or("");
  }
  return medium;
}
