#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KtStorageSystem.h"
#include "KtWinHandle.h"
#include "KtWindowsAlignedBuffer.h"

// The storage system on Windows, through the storage stack's handles and control requests.
//
// - A drive letter opens its volume "\\.\G:"; the physical drive of index i is
//   "\\.\PhysicalDrive<i>". Both open read/write, shared for reading and writing, with
//   write-through, as the storage stack wants them for locking and raw transfers.
// - A device path "\\.\PhysicalDrive<n>" opens that physical drive as the volume; any other
//   path is a card image file of 512-byte blocks. Once an image file is open, the physical
//   drives of this system are the image files opened as volumes (index 0 the first): no disk
//   of the machine is opened for an image, and no lock, dismount or layout request goes to a
//   file (they succeed without effect).
// - Device numbers are those of IOCTL_STORAGE_GET_DEVICE_NUMBER, refused for anything but a
//   disk: numbers are unique only within one device type, so the volume of a CD drive would
//   otherwise match the first physical drive.
// - Transfers: one positioning, then ReadFile/WriteFile in pieces through a page-aligned
//   buffer; a short transfer is continued, one that moves nothing fails. Image files are
//   never extended: a range past their end fails before anything moves.
// - Read-only mode: volume, physical drive and image file are opened for reading only,
//   shared for reading and writing; lock, dismount, layout and write requests on such a
//   handle fail (ERROR_WRITE_PROTECT) without reaching the storage stack.
// - Disk uses: the disks that hold the system volume (the volume of the Windows directory,
//   from its disk extents), each marked as the system's with the volume's mount point.
// - Descriptor: IOCTL_STORAGE_QUERY_PROPERTY (the storage device descriptor's vendor, product
//   and revision) and IOCTL_DISK_GET_DRIVE_GEOMETRY_EX (disk size, bytes per sector); they need
//   no write access. An image file has none (false).
// - Describing and listing disks: the storage device descriptor's bus type and removable-media
//   flag with the geometry's medium type; the physical drives "\\.\PhysicalDrive<n>" with the
//   letters of their volumes, and removable volumes on no drive found by their letter. Opened
//   for queries only.
// - SCSI pass-through: IOCTL_SCSI_PASS_THROUGH on the handle given (ScsiPassThroughIo).
class KtWindowsStorageSystem : public KtStorageSystem {
 public:
  // The largest piece one ReadFile or WriteFile call is given.
  static constexpr uint32_t kPieceBytes = 0x100000;

  // A device number from IOCTL_STORAGE_GET_DEVICE_NUMBER; false for a device that is not a disk.
  static bool DiskNumber(const STORAGE_DEVICE_NUMBER& reported, KtDeviceNumber& number);
  // Vendor, product and revision from the `length` bytes of a storage device descriptor as
  // IOCTL_STORAGE_QUERY_PROPERTY returned them (offset 0: none; a text runs to its NUL or to
  // the end of what was returned); false when the bytes hold no whole descriptor.
  static bool ParseDescriptor(const uint8_t* bytes, size_t length, KtStorageDescriptor& descriptor);
  // The descriptor, and from its bus type and removable-media flag how the disk is attached
  // (TraitsOf) and its serial number (empty for none); false as ParseDescriptor.
  static bool ParseDeviceFacts(const uint8_t* bytes, size_t length, KtStorageDescriptor& descriptor,
                               KtDiskTraits& traits, std::string& serial);
  // How a disk on the bus is attached: USB and FireWire are hot-plug buses, SD and MMC memory
  // card slots, a file-backed virtual disk is image-backed; the removable-media flag as given.
  static KtDiskTraits TraitsOf(STORAGE_BUS_TYPE bus, bool removableMedia);

  KtWindowsStorageSystem();
  ~KtWindowsStorageSystem() override;

  std::string PrepareVolume(const KtVolumeTarget& target) override;
  KtStorageHandle OpenVolume(const KtVolumeTarget& target) override;
  KtStorageHandle OpenPhysicalDrive(uint32_t index, KtOpenMode mode) override;
  bool Lock(const KtStorageHandle& handle) override;
  bool Unlock(const KtStorageHandle& handle) override;
  bool Dismount(const KtStorageHandle& handle) override;
  bool GetDeviceNumber(const KtStorageHandle& handle, KtDeviceNumber& number) override;
  bool GetGeometry(const KtStorageHandle& handle, KtDiskGeometry& geometry) override;
  bool IsRemovable(const KtStorageHandle& handle) override;
  bool IsWritable(const KtStorageHandle& handle) override;
  bool DeleteLayout(const KtStorageHandle& handle) override;
  bool SetLayout(const KtStorageHandle& handle, const KtDriveLayout& layout) override;
  bool GetLayout(const KtStorageHandle& handle, KtDriveLayout& layout) override;
  bool ReadAt(const KtStorageHandle& handle, uint64_t offset, uint8_t* data,
              uint64_t bytes) override;
  bool WriteAt(const KtStorageHandle& handle, uint64_t offset, const uint8_t* data,
               uint64_t bytes) override;
  bool Flush(const KtStorageHandle& handle) override;
  void Sleep(uint32_t milliseconds) override;
  std::vector<KtDiskUse> DiskUses() override;
  int32_t SendPassThrough(const KtStorageHandle& handle, KtPassThroughRequest& request) override;
  bool QueryDescriptor(const KtStorageHandle& handle, KtStorageDescriptor& descriptor) override;
  bool DescribeDisk(const KtStorageHandle& handle, KtDiskTraits& traits) override;
  std::vector<KtListedDisk> ListDisks() override;
  KtSlotMedium ProbeSlot(const std::string& path) override;
  std::optional<std::string> DiskSerial(const KtStorageHandle& handle) override;
  int32_t LastError() const override { return lastError_; }
  bool IsWriteProtectedError(int32_t error) const override { return error == ERROR_WRITE_PROTECT; }

 protected:
  void Release(KtStorageHandle::Id id) override;

 private:
  struct Entry {
    KtWinHandle handle;
    bool readOnly = false;
    bool image = false;
    uint32_t imageIndex = 0;  // image files: the position in images_
    char16_t letter = 0;      // a volume opened by its drive letter
  };

  Entry* Find(const KtStorageHandle& handle);
  // The storage device descriptor as the stack returns it; empty when it returns none.
  static std::vector<uint8_t> DescriptorBytes(HANDLE handle);
  // The entry of a handle that may change the disk; null (ERROR_WRITE_PROTECT) for one opened
  // read-only.
  Entry* FindWritable(const KtStorageHandle& handle);
  KtStorageHandle Add(Entry entry);
  bool Fail(DWORD error);
  bool Control(const Entry& entry, DWORD code, const void* in, DWORD inBytes, void* out,
               DWORD outBytes);
  // An image file: whether bytes at offset lie within it.
  bool WithinImage(const Entry& entry, uint64_t offset, uint64_t bytes);
  bool Seek(const Entry& entry, uint64_t offset);
  // Before a transfer of `bytes` at `offset` through the entry (null when the handle named
  // none): an image's range checked, the handle positioned, and the page-aligned buffer the
  // pieces pass through. None, with the error kept, when the transfer cannot start.
  std::optional<KtWindowsAlignedBuffer> StartTransfer(const Entry* entry, uint64_t offset,
                                                      uint64_t bytes);

  std::map<KtStorageHandle::Id, Entry> entries_;
  std::vector<std::wstring> images_;  // image files opened as volumes
  KtStorageHandle::Id nextId_ = 0;
  int32_t lastError_ = 0;
};
