// The disks the running Windows lives on: the volume of its Windows directory, and the
// physical drives that volume lies on.
#include <windows.h>
#include <winioctl.h>

#include <string>
#include <vector>

#include "KtWindowsStorageSystem.h"

namespace {

// A volume may span several disks; more extents than this are not looked at.
constexpr DWORD kExtentsAsked = 32;

std::string Narrow(const std::wstring& text) {
  const int bytes =
      ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) {
    return {};
  }
  std::string out(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), bytes, nullptr, nullptr);
  out.pop_back();  // the terminating zero
  return out;
}

// The volume's disk numbers from its extents, or from its device number where the storage
// stack reports no extents.
std::vector<DWORD> DisksOfVolume(HANDLE volume) {
  std::vector<DWORD> disks;
  constexpr size_t kBytes =
      offsetof(VOLUME_DISK_EXTENTS, Extents) + kExtentsAsked * sizeof(DISK_EXTENT);
  std::vector<uint64_t> reported(kBytes / sizeof(uint64_t) +
                                 1);  // 8-byte aligned, as the extents are
  DWORD returned = 0;
  if (::DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, reported.data(),
                        static_cast<DWORD>(reported.size() * sizeof(uint64_t)), &returned,
                        nullptr)) {
    const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(reported.data());
    for (DWORD i = 0; i < extents->NumberOfDiskExtents && i < kExtentsAsked; ++i) {
      disks.push_back(extents->Extents[i].DiskNumber);
    }
    return disks;
  }
  STORAGE_DEVICE_NUMBER number{};
  KtDeviceNumber disk;
  if (::DeviceIoControl(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                        &returned, nullptr) &&
      KtWindowsStorageSystem::DiskNumber(number, disk)) {
    disks.push_back(static_cast<DWORD>(disk.deviceNumber));
  }
  return disks;
}

}  // namespace

std::vector<KtDiskUse> KtWindowsStorageSystem::DiskUses() {
  wchar_t directory[MAX_PATH];
  const UINT length = ::GetWindowsDirectoryW(directory, MAX_PATH);
  wchar_t mountPoint[MAX_PATH];
  wchar_t volumeName[MAX_PATH];
  if (length == 0 || length >= MAX_PATH || !::GetVolumePathNameW(directory, mountPoint, MAX_PATH) ||
      !::GetVolumeNameForVolumeMountPointW(mountPoint, volumeName, MAX_PATH)) {
    return {};
  }
  std::wstring volume = volumeName;
  if (!volume.empty() && volume.back() == L'\\') {
    volume.pop_back();  // "\\?\Volume{...}" names the volume itself, with the separator its root
  }
  // Opened for queries only: no access to its data is asked for.
  const KtWinHandle handle(::CreateFileW(volume.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
  if (!handle.IsOpen()) {
    return {};
  }
  std::vector<KtDiskUse> uses;
  const std::string place = Narrow(mountPoint);
  for (const DWORD disk : DisksOfVolume(handle.Get())) {
    uses.push_back(KtDiskUse{disk, KtDiskUse::Kind::kMount, place, place, true});
  }
  return uses;
}
