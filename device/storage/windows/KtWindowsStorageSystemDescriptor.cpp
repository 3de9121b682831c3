// Who a disk is, asked of the storage stack instead of the device: the storage device
// descriptor and the extended drive geometry, both allowed on a handle opened for reading only.
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "KtWindowsStorageSystem.h"

namespace {

// The descriptor with its strings behind it; a longer one is cut, its strings kept in bounds.
constexpr DWORD kDescriptorBytes = 1024;

// The NUL-terminated text at offset, within the reported bytes; empty for offset 0 (none).
std::string TextAt(const uint8_t* bytes, size_t length, DWORD offset) {
  if (offset == 0 || offset >= length) {
    return {};
  }
  const auto* begin = reinterpret_cast<const char*>(bytes + offset);
  const void* end = std::memchr(begin, 0, length - offset);
  return std::string(begin,
                     end != nullptr ? static_cast<const char*>(end) : begin + (length - offset));
}

}  // namespace

bool KtWindowsStorageSystem::ParseDescriptor(const uint8_t* bytes, size_t length,
                                             KtStorageDescriptor& descriptor) {
  if (length < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
    return false;
  }
  STORAGE_DEVICE_DESCRIPTOR fixed;
  std::memcpy(&fixed, bytes, sizeof fixed);
  descriptor.vendor = TextAt(bytes, length, fixed.VendorIdOffset);
  descriptor.product = TextAt(bytes, length, fixed.ProductIdOffset);
  descriptor.revision = TextAt(bytes, length, fixed.ProductRevisionOffset);
  return true;
}

bool KtWindowsStorageSystem::ParseDeviceFacts(const uint8_t* bytes, size_t length,
                                              KtStorageDescriptor& descriptor, KtDiskTraits& traits,
                                              std::string& serial) {
  if (!ParseDescriptor(bytes, length, descriptor)) {
    return false;
  }
  STORAGE_DEVICE_DESCRIPTOR fixed;
  std::memcpy(&fixed, bytes, sizeof fixed);
  traits = TraitsOf(fixed.BusType, fixed.RemovableMedia != 0);
  serial = TextAt(bytes, length, fixed.SerialNumberOffset);
  return true;
}

std::vector<uint8_t> KtWindowsStorageSystem::DescriptorBytes(HANDLE handle) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  std::vector<uint64_t> reply(kDescriptorBytes / sizeof(uint64_t));  // aligned as the descriptor
  DWORD returned = 0;
  if (!::DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, reply.data(),
                         kDescriptorBytes, &returned, nullptr)) {
    return {};
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(reply.data());
  return std::vector<uint8_t>(bytes, bytes + returned);
}

bool KtWindowsStorageSystem::QueryDescriptor(const KtStorageHandle& handle,
                                             KtStorageDescriptor& descriptor) {
  Entry* entry = Find(handle);
  if (entry == nullptr || entry->image) {
    return false;  // an image file has no device behind it to describe
  }
  const std::vector<uint8_t> reply = DescriptorBytes(entry->handle.Get());
  if (reply.empty()) {
    return Fail(::GetLastError());
  }
  KtStorageDescriptor found;
  if (!ParseDescriptor(reply.data(), reply.size(), found)) {
    return Fail(ERROR_INVALID_DATA);
  }
  DISK_GEOMETRY_EX geometry{};
  if (!Control(*entry, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry)) {
    return false;
  }
  found.bytes = static_cast<uint64_t>(geometry.DiskSize.QuadPart);
  found.bytesPerSector = geometry.Geometry.BytesPerSector;
  descriptor = found;
  return true;
}
