#pragma once

// The operating system as the storage transport sees it: the few primitives it needs to reach
// a card, behind one small interface. The transport's own logic (retry loops, the search for
// the physical drive, write portions, bounds and result codes) lives above it and never
// includes a platform header.
//
// What an implementation must provide (one per platform, in storage/linux/ and storage/windows/,
// both keeping these meanings):
// - OpenVolume: the volume of a drive letter ("\\.\G:", read/write, shared, write-through) or
//   of a device path; OpenPhysicalDrive(index): the disk "\\.\PhysicalDrive<index>". An
//   invalid handle on failure, with the system's error number kept for LastError(). In the
//   read-only mode both are opened for reading only, shared, never exclusively: nothing that
//   keeps other users out, and nothing written through them.
// - Lock / Unlock / Dismount: FSCTL_LOCK_VOLUME, FSCTL_UNLOCK_VOLUME, FSCTL_DISMOUNT_VOLUME on
//   the handle; one attempt each (the transport retries).
// - GetDeviceNumber: IOCTL_STORAGE_GET_DEVICE_NUMBER (type, number, partition).
// - GetGeometry: IOCTL_DISK_GET_DRIVE_GEOMETRY. IsRemovable: whether the medium is removable.
// - DeleteLayout / SetLayout / GetLayout: IOCTL_DISK_DELETE_DRIVE_LAYOUT,
//   IOCTL_DISK_SET_DRIVE_LAYOUT (the four entries packed into DRIVE_LAYOUT_INFORMATION),
//   IOCTL_DISK_GET_DRIVE_LAYOUT.
// - ReadAt / WriteAt: the whole range at a 64-bit byte position, or false; a short transfer is
//   continued, never taken as done. Flush: the written data is on the medium when it returns
//   (FlushFileBuffers, or nothing beyond the write-through open).
// - PrepareVolume: for an image path, create or check the file before it is opened; drive
//   letters need nothing.
// - Sleep: wait the given milliseconds.
// - DiskUses: every use the running system makes of its disks (mounted file systems, active
//   swap areas), each with the device number of the disk it lies on, through whatever is
//   stacked between (device-mapper, RAID, LVM); marked `system` where the system itself runs
//   from it. Only reads the system's tables.
// - SendPassThrough: IOCTL_SCSI_PASS_THROUGH with the request as input and output (SG_IO on
//   Linux); the device fills ScsiStatus, SenseInfoLength, the sense area and the reply.
// - QueryDescriptor: who the disk is without a SCSI command, on any handle, also one opened
//   for reading only (where Windows refuses pass-through): IOCTL_STORAGE_QUERY_PROPERTY's
//   storage device descriptor (vendor, product, revision) and IOCTL_DISK_GET_DRIVE_GEOMETRY_EX
//   (disk size, bytes per sector). A system whose pass-through needs no write access answers
//   false and is asked by pass-through instead.
// - DescribeDisk: how the disk behind a handle is attached (bus, removable medium, memory
//   card slot, image-backed), for telling a card from a fixed disk; false for an image file or
//   where the system tells nothing.
// - ListDisks: the whole disks of the machine a user could name as a card, as the system
//   describes them without opening them for data: no ram disks or CD drives, partitions only
//   as parts of their disk.
// - ProbeSlot: what the card slot a path names holds now (KtSlotMedium), the path resolved
//   again (a link may lead to another device after each insertion) and the reader asked
//   whether a medium is in (an open for reading makes the kernel check, where the size it knows
//   stays stale otherwise), the device closed again at once: never held between looks.
// Failures are reported by the results alone; nothing here throws for a failing device.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KtDeviceNumber.h"
#include "KtDiskGeometry.h"
#include "KtDiskTraits.h"
#include "KtDiskUse.h"
#include "KtDriveLayout.h"
#include "KtListedDisk.h"
#include "KtSlotMedium.h"
#include "KtStorageDescriptor.h"
#include "KtStorageHandle.h"
#include "KtVolumeTarget.h"

class KtPassThroughRequest;

class KtStorageSystem {
 public:
  KtStorageSystem() = default;
  KtStorageSystem(const KtStorageSystem&) = delete;
  KtStorageSystem& operator=(const KtStorageSystem&) = delete;
  virtual ~KtStorageSystem();

  // The implementation of the platform the program was built for.
  static std::unique_ptr<KtStorageSystem> Create();

  // Readies the target to be opened. An empty text when it may be opened (or when opening it
  // will fail in the ordinary way), otherwise the one line that tells the user why not.
  virtual std::string PrepareVolume(const KtVolumeTarget& target) = 0;

  virtual KtStorageHandle OpenVolume(const KtVolumeTarget& target) = 0;
  virtual KtStorageHandle OpenPhysicalDrive(uint32_t index, KtOpenMode mode) = 0;

  virtual bool Lock(const KtStorageHandle& handle) = 0;
  virtual bool Unlock(const KtStorageHandle& handle) = 0;
  virtual bool Dismount(const KtStorageHandle& handle) = 0;

  virtual bool GetDeviceNumber(const KtStorageHandle& handle, KtDeviceNumber& number) = 0;
  virtual bool GetGeometry(const KtStorageHandle& handle, KtDiskGeometry& geometry) = 0;
  virtual bool IsRemovable(const KtStorageHandle& handle) = 0;
  // IOCTL_DISK_IS_WRITABLE: false when the medium is write-protected (a card's lock switch, a
  // disk the system holds read-only). The default: writable.
  virtual bool IsWritable(const KtStorageHandle& handle);

  virtual bool DeleteLayout(const KtStorageHandle& handle) = 0;
  virtual bool SetLayout(const KtStorageHandle& handle, const KtDriveLayout& layout) = 0;
  virtual bool GetLayout(const KtStorageHandle& handle, KtDriveLayout& layout) = 0;

  virtual bool ReadAt(const KtStorageHandle& handle, uint64_t offset, uint8_t* data,
                      uint64_t bytes) = 0;
  virtual bool WriteAt(const KtStorageHandle& handle, uint64_t offset, const uint8_t* data,
                       uint64_t bytes) = 0;
  virtual bool Flush(const KtStorageHandle& handle) = 0;

  virtual void Sleep(uint32_t milliseconds) = 0;

  virtual std::vector<KtDiskUse> DiskUses() = 0;

  // Sends one SCSI pass-through request on the handle. 0 when the device answered, whatever
  // its SCSI status; otherwise the system's error number, never 0 (kPassThroughUnsupported
  // from a system that cannot send them at all).
  static constexpr int32_t kPassThroughUnsupported = -1;
  virtual int32_t SendPassThrough(const KtStorageHandle& handle, KtPassThroughRequest& request);

  // Fills the disk's descriptor; false when the system tells none (the default).
  virtual bool QueryDescriptor(const KtStorageHandle& handle, KtStorageDescriptor& descriptor);

  // How the disk behind the handle is attached; false when the system does not tell (the
  // default) or the handle is an image file's.
  virtual bool DescribeDisk(const KtStorageHandle& handle, KtDiskTraits& traits);
  // The serial number of the disk behind the handle, as the system knows it; none where it
  // tells none (the default) or for an image file.
  virtual std::optional<std::string> DiskSerial(const KtStorageHandle& handle);
  // The whole disks a card could be. The default: none.
  virtual std::vector<KtListedDisk> ListDisks();
  // What the slot `path` names holds now. The default: nothing there.
  virtual KtSlotMedium ProbeSlot(const std::string& path);

  // The system's error number of the last failed primitive.
  virtual int32_t LastError() const = 0;
  // Whether an open for writing failed with this error because the medium is write-protected
  // (the kernel refuses a read-write open of a card whose switch is on). The default: never.
  virtual bool IsWriteProtectedError(int32_t error) const;

 protected:
  friend class KtStorageHandle;
  // Closes what the system holds for the id; called once per issued handle.
  virtual void Release(KtStorageHandle::Id id) = 0;

  KtStorageHandle MakeHandle(KtStorageHandle::Id id) { return KtStorageHandle(this, id); }
};

// Makes the storage system a card is reached through: KtStorageSystem::Create, or a fake in
// tests.
using KtStorageFactory = std::function<std::unique_ptr<KtStorageSystem>()>;
