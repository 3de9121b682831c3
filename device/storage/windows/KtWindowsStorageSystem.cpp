#include "KtWindowsStorageSystem.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "KtWindowsAlignedBuffer.h"
#include "KtWindowsDriveLayout.h"
#include "KtWindowsImageFile.h"
#include "KtWindowsPaths.h"

namespace {

// The reported layout may list more partitions than the four the tool looks at.
constexpr size_t kLayoutEntriesAsked = 128;

HANDLE OpenForTransfers(const std::wstring& path, KtOpenMode mode) {
  if (mode == KtOpenMode::kReadOnly) {
    return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  }
  return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_WRITE_THROUGH, nullptr);
}

DWORD PieceOf(uint64_t remaining) {
  return static_cast<DWORD>(std::min<uint64_t>(remaining, KtWindowsStorageSystem::kPieceBytes));
}

}  // namespace

std::unique_ptr<KtStorageSystem> KtStorageSystem::Create() {
  return std::make_unique<KtWindowsStorageSystem>();
}

KtWindowsStorageSystem::KtWindowsStorageSystem() = default;

KtWindowsStorageSystem::~KtWindowsStorageSystem() = default;

bool KtWindowsStorageSystem::DiskNumber(const STORAGE_DEVICE_NUMBER& reported,
                                        KtDeviceNumber& number) {
  if (reported.DeviceType != FILE_DEVICE_DISK) {
    return false;
  }
  number.deviceType = KtDeviceNumber::kDiskDevice;
  number.deviceNumber = reported.DeviceNumber;
  number.partitionNumber = reported.PartitionNumber;
  return true;
}

bool KtWindowsStorageSystem::Fail(DWORD error) {
  lastError_ = static_cast<int32_t>(error);
  return false;
}

KtWindowsStorageSystem::Entry* KtWindowsStorageSystem::Find(const KtStorageHandle& handle) {
  const auto found = entries_.find(handle.GetId());
  if (!handle.IsValid() || found == entries_.end()) {
    Fail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &found->second;
}

KtWindowsStorageSystem::Entry* KtWindowsStorageSystem::FindWritable(const KtStorageHandle& handle) {
  Entry* entry = Find(handle);
  if (entry != nullptr && entry->readOnly) {
    Fail(ERROR_WRITE_PROTECT);
    return nullptr;
  }
  return entry;
}

KtStorageHandle KtWindowsStorageSystem::Add(Entry entry) {
  if (!entry.handle.IsOpen()) {
    Fail(::GetLastError());
    return {};
  }
  const KtStorageHandle::Id id = nextId_++;
  entries_.emplace(id, std::move(entry));
  return MakeHandle(id);
}

bool KtWindowsStorageSystem::Control(const Entry& entry, DWORD code, const void* in, DWORD inBytes,
                                     void* out, DWORD outBytes) {
  DWORD returned = 0;
  if (!::DeviceIoControl(entry.handle.Get(), code, const_cast<void*>(in), inBytes, out, outBytes,
                         &returned, nullptr)) {
    return Fail(::GetLastError());
  }
  return true;
}

std::string KtWindowsStorageSystem::PrepareVolume(const KtVolumeTarget& target) {
  return target.IsLetter() ? std::string()
                           : KtWindowsImageFile::Prepare(target.path, target.imageSize);
}

KtStorageHandle KtWindowsStorageSystem::OpenVolume(const KtVolumeTarget& target) {
  Entry entry;
  entry.readOnly = target.IsReadOnly();
  if (target.IsLetter()) {
    entry.letter = target.driveLetter;
    entry.handle =
        KtWinHandle(OpenForTransfers(kt::windows::VolumePath(target.driveLetter), target.mode));
  } else if (const auto index = kt::windows::PhysicalDriveIndex(target.path)) {
    entry.handle =
        KtWinHandle(OpenForTransfers(kt::windows::PhysicalDrivePath(*index), target.mode));
  } else {
    const std::wstring path = kt::windows::WidePath(target.path);
    entry.handle = KtWinHandle(OpenForTransfers(path, target.mode));
    entry.image = true;
    const auto known = std::find(images_.begin(), images_.end(), path);
    entry.imageIndex = static_cast<uint32_t>(known - images_.begin());
    if (entry.handle.IsOpen() && known == images_.end()) {
      images_.push_back(path);
    }
  }
  return Add(std::move(entry));
}

KtStorageHandle KtWindowsStorageSystem::OpenPhysicalDrive(uint32_t index, KtOpenMode mode) {
  Entry entry;
  entry.readOnly = mode == KtOpenMode::kReadOnly;
  if (images_.empty()) {
    entry.handle = KtWinHandle(OpenForTransfers(kt::windows::PhysicalDrivePath(index), mode));
  } else if (index < images_.size()) {
    entry.handle = KtWinHandle(OpenForTransfers(images_[index], mode));
    entry.image = true;
    entry.imageIndex = index;
  } else {
    Fail(ERROR_FILE_NOT_FOUND);
    return {};
  }
  return Add(std::move(entry));
}

bool KtWindowsStorageSystem::Lock(const KtStorageHandle& handle) {
  const Entry* entry = FindWritable(handle);
  return entry != nullptr &&
         (entry->image || Control(*entry, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0));
}

bool KtWindowsStorageSystem::Unlock(const KtStorageHandle& handle) {
  const Entry* entry = FindWritable(handle);
  return entry != nullptr &&
         (entry->image || Control(*entry, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0));
}

bool KtWindowsStorageSystem::Dismount(const KtStorageHandle& handle) {
  const Entry* entry = FindWritable(handle);
  return entry != nullptr &&
         (entry->image || Control(*entry, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0));
}

bool KtWindowsStorageSystem::GetDeviceNumber(const KtStorageHandle& handle,
                                             KtDeviceNumber& number) {
  const Entry* entry = Find(handle);
  if (entry == nullptr) {
    return false;
  }
  if (entry->image) {
    number.deviceType = KtDeviceNumber::kImageFileDevice;
    number.deviceNumber = entry->imageIndex;
    number.partitionNumber = 0;
    return true;
  }
  STORAGE_DEVICE_NUMBER reported{};
  if (!Control(*entry, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &reported, sizeof reported)) {
    return false;
  }
  return DiskNumber(reported, number) || Fail(ERROR_NOT_SUPPORTED);
}

bool KtWindowsStorageSystem::GetGeometry(const KtStorageHandle& handle, KtDiskGeometry& geometry) {
  const Entry* entry = Find(handle);
  if (entry == nullptr) {
    return false;
  }
  if (entry->image) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(entry->handle.Get(), &size)) {
      return Fail(::GetLastError());
    }
    geometry.cylinders = size.QuadPart / KtWindowsImageFile::kBlockSize;
    geometry.mediaType = KtDiskGeometry::kFixedMedia;
    geometry.tracksPerCylinder = 1;
    geometry.sectorsPerTrack = 1;
    geometry.bytesPerSector = KtWindowsImageFile::kBlockSize;
    return true;
  }
  DISK_GEOMETRY reported{};
  if (!Control(*entry, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &reported, sizeof reported)) {
    return false;
  }
  geometry.cylinders = reported.Cylinders.QuadPart;
  geometry.mediaType = static_cast<uint32_t>(reported.MediaType);
  geometry.tracksPerCylinder = reported.TracksPerCylinder;
  geometry.sectorsPerTrack = reported.SectorsPerTrack;
  geometry.bytesPerSector = reported.BytesPerSector;
  return true;
}

bool KtWindowsStorageSystem::IsRemovable(const KtStorageHandle& handle) {
  KtDiskGeometry geometry;
  return GetGeometry(handle, geometry) && geometry.mediaType == KtDiskGeometry::kRemovableMedia;
}

// The disk answers IOCTL_DISK_IS_WRITABLE with ERROR_WRITE_PROTECT when its medium is locked;
// a disk that cannot answer at all is taken as writable, and its writes tell.
bool KtWindowsStorageSystem::IsWritable(const KtStorageHandle& handle) {
  const Entry* entry = Find(handle);
  if (entry == nullptr || entry->image) {
    return true;
  }
  if (::DeviceIoControl(entry->handle.Get(), IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0,
                        nullptr, nullptr) != 0) {
    return true;
  }
  return ::GetLastError() != ERROR_WRITE_PROTECT;
}

bool KtWindowsStorageSystem::DeleteLayout(const KtStorageHandle& handle) {
  const Entry* entry = FindWritable(handle);
  return entry != nullptr &&
         (entry->image || Control(*entry, IOCTL_DISK_DELETE_DRIVE_LAYOUT, nullptr, 0, nullptr, 0));
}

bool KtWindowsStorageSystem::SetLayout(const KtStorageHandle& handle, const KtDriveLayout& layout) {
  const Entry* entry = FindWritable(handle);
  if (entry == nullptr) {
    return false;
  }
  if (entry->image) {
    return true;
  }
  const KtWindowsDriveLayout packed = KtWindowsDriveLayout::From(layout);
  return Control(*entry, IOCTL_DISK_SET_DRIVE_LAYOUT, &packed, sizeof packed, nullptr, 0);
}

bool KtWindowsStorageSystem::GetLayout(const KtStorageHandle& handle, KtDriveLayout& layout) {
  const Entry* entry = Find(handle);
  if (entry == nullptr) {
    return false;
  }
  if (entry->image) {
    layout = KtWindowsDriveLayout::ToLayout(nullptr, 0);
    return true;
  }
  constexpr size_t kBytes = offsetof(KtWindowsDriveLayout, PartitionEntry) +
                            kLayoutEntriesAsked * sizeof(PARTITION_INFORMATION);
  std::vector<uint64_t> reported(kBytes / sizeof(uint64_t));  // 8-byte aligned, as the entries are
  DWORD returned = 0;
  if (!::DeviceIoControl(entry->handle.Get(), IOCTL_DISK_GET_DRIVE_LAYOUT, nullptr, 0,
                         reported.data(), static_cast<DWORD>(kBytes), &returned, nullptr)) {
    return Fail(::GetLastError());
  }
  layout =
      KtWindowsDriveLayout::ToLayout(reinterpret_cast<const uint8_t*>(reported.data()), returned);
  return true;
}

bool KtWindowsStorageSystem::WithinImage(const Entry& entry, uint64_t offset, uint64_t bytes) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(entry.handle.Get(), &size)) {
    return Fail(::GetLastError());
  }
  const auto length = static_cast<uint64_t>(size.QuadPart);
  return (bytes <= length && offset <= length - bytes) || Fail(ERROR_HANDLE_EOF);
}

std::optional<KtWindowsAlignedBuffer> KtWindowsStorageSystem::StartTransfer(const Entry* entry,
                                                                            uint64_t offset,
                                                                            uint64_t bytes) {
  if (entry == nullptr || (entry->image && !WithinImage(*entry, offset, bytes)) ||
      !Seek(*entry, offset)) {
    return std::nullopt;
  }
  KtWindowsAlignedBuffer buffer(PieceOf(bytes));
  if (bytes != 0 && buffer.IsEmpty()) {
    Fail(ERROR_NOT_ENOUGH_MEMORY);
    return std::nullopt;
  }
  return buffer;
}

bool KtWindowsStorageSystem::Seek(const Entry& entry, uint64_t offset) {
  LONG high = static_cast<LONG>(offset >> 32);
  // The low part may itself be INVALID_SET_FILE_POINTER; only the error number tells.
  ::SetLastError(NO_ERROR);
  const DWORD low = ::SetFilePointer(entry.handle.Get(), static_cast<LONG>(offset & 0xFFFFFFFFu),
                                     &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) {
    return Fail(::GetLastError());
  }
  return true;
}

bool KtWindowsStorageSystem::ReadAt(const KtStorageHandle& handle, uint64_t offset, uint8_t* data,
                                    uint64_t bytes) {
  const Entry* entry = Find(handle);
  const std::optional<KtWindowsAlignedBuffer> buffer = StartTransfer(entry, offset, bytes);
  if (!buffer) {
    return false;
  }
  for (uint64_t done = 0; done < bytes;) {
    DWORD got = 0;
    if (!::ReadFile(entry->handle.Get(), buffer->Data(), PieceOf(bytes - done), &got, nullptr)) {
      return Fail(::GetLastError());
    }
    if (got == 0) {
      return Fail(ERROR_HANDLE_EOF);  // the medium ended before the range did
    }
    std::memcpy(data + done, buffer->Data(), got);
    done += got;
  }
  return true;
}

bool KtWindowsStorageSystem::WriteAt(const KtStorageHandle& handle, uint64_t offset,
                                     const uint8_t* data, uint64_t bytes) {
  const Entry* entry = FindWritable(handle);
  const std::optional<KtWindowsAlignedBuffer> buffer = StartTransfer(entry, offset, bytes);
  if (!buffer) {
    return false;
  }
  for (uint64_t done = 0; done < bytes;) {
    const DWORD piece = PieceOf(bytes - done);
    std::memcpy(buffer->Data(), data + done, piece);
    DWORD put = 0;
    if (!::WriteFile(entry->handle.Get(), buffer->Data(), piece, &put, nullptr)) {
      return Fail(::GetLastError());
    }
    if (put == 0) {
      return Fail(ERROR_HANDLE_EOF);
    }
    done += put;
  }
  return true;
}

bool KtWindowsStorageSystem::Flush(const KtStorageHandle& handle) {
  const Entry* entry = Find(handle);
  return entry != nullptr && (::FlushFileBuffers(entry->handle.Get()) || Fail(::GetLastError()));
}

void KtWindowsStorageSystem::Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

void KtWindowsStorageSystem::Release(KtStorageHandle::Id id) { entries_.erase(id); }
