#pragma once

#include <sys/types.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KtFileDescriptor.h"
#include "KtStorageSystem.h"

// The storage system on Linux, for device paths: block device nodes and card image files.
//
// - A volume is the path given; a partition node leads to its whole disk through sysfs, and
//   the volume handle holds the whole-disk node (never the partition, which the kernel would
//   then refuse to drop from its table). A drive letter names nothing here: it fails to open.
// - The physical drive of index i is the whole disk (or image file) behind the i-th volume
//   opened through this system; no other disk of the machine is opened.
// - Lock: flock(LOCK_EX|LOCK_NB) on the whole-disk node (udev leaves a disk alone while a
//   writer holds it), shared by the handles of this system; the physical drive is re-opened
//   with O_EXCL as well, which the kernel refuses while a partition is mounted or held.
// - Dismount: a plain unmount of every file system mounted from the disk or its partitions.
// - Geometry: the exact number of logical blocks as cylinders of one track of one sector;
//   image files have 512-byte blocks.
// - Layout: the kernel's partitions replaced with BLKPG; when a handle that wrote block 0 or
//   changed the kernel's partitions is released, the kernel's list is made to equal the table
//   in block 0 (KtKernelPartitions::Reflect).
// - Transfers: pread/pwrite loops; Flush is fdatasync. On block devices, writes whose position,
//   length and buffer are aligned to kDirectAlignment go past the page cache (a second
//   descriptor of the disk opened with O_DIRECT), the others through it; where the kernel
//   refuses direct transfers, every write goes through the cache. Image files are written
//   through the cache: their file system allocates a run of writes in large extents at the
//   flush, which direct writes into a sparse file cannot; their zeros become holes
//   (KtLinuxSparseImage). Either way Flush makes the writes
//   durable. Reads on block devices drop the range from the disk's page cache first, so that
//   they come from the medium, also where a mounted partition has written the medium since the
//   disk's pages were read (a partition's file system caches its blocks apart from the disk's:
//   they stay).
// - Read-only mode: the volume and the physical drive are opened O_RDONLY, without O_EXCL and
//   without the flock; whatever would lock, unmount, change the kernel's partitions or write
//   through such a handle fails (EROFS) without touching the disk. On block devices, reads
//   whose position, length and buffer are aligned to kDirectReadAlignment go past the cache (a
//   second descriptor opened O_RDONLY | O_DIRECT): they come from the medium, each byte asked
//   for once and no page around it; the others go through the cache, its pages of the range
//   dropped first as above.
// - Disk uses: the mounts of this process's mount namespace and the active swap areas, each
//   on the whole disks beneath it (KtDiskUses).
// - Describing and listing disks: from sysfs (KtSysfsDiskList); to list them, each reader with
//   removable media is opened for reading and closed first, so that the kernel checks its medium.
// - Pass-through: SG_IO on the handle's node; image files and loop devices refuse it.
class KtLinuxStorageSystem : public KtStorageSystem {
 public:
  KtLinuxStorageSystem();
  ~KtLinuxStorageSystem() override;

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
  bool DescribeDisk(const KtStorageHandle& handle, KtDiskTraits& traits) override;
  std::vector<KtListedDisk> ListDisks() override;
  KtSlotMedium ProbeSlot(const std::string& path) override;
  std::optional<std::string> DiskSerial(const KtStorageHandle& handle) override;
  int32_t SendPassThrough(const KtStorageHandle& handle, KtPassThroughRequest& request) override;
  int32_t LastError() const override { return lastError_; }
  // EROFS: a USB reader's card with its switch on, an image file on a read-only file system.
  bool IsWriteProtectedError(int32_t error) const override { return error == EROFS; }

  // Position, length and buffer address of a write that may go past the page cache are
  // multiples of this.
  static constexpr uint64_t kDirectAlignment = 4096;
  // The same for a read through a read-only handle: the logical block of a card.
  static constexpr uint64_t kDirectReadAlignment = 512;

 protected:
  void Release(KtStorageHandle::Id id) override;

 private:
  // A disk or image file that the handles lead to. The key identifies it for the locks:
  // (0, device number) for a block device, (file system device, inode) for an image file.
  struct Disk {
    bool image = false;
    std::string node;  // the whole-disk node or the image file's path
    dev_t device = 0;  // block devices: the whole disk
    std::pair<uint64_t, uint64_t> key;
    uint64_t imageBytes = 0;  // image files: the length
  };
  struct Entry {
    bool physicalDrive = false;
    bool readOnly = false;
    Disk disk;
    uint32_t partitionNumber = 0;  // of the volume's node
    KtFileDescriptor fd;
    KtFileDescriptor directFd;   // the same disk with O_DIRECT, opened at the first aligned
                                 // write (or read, through a read-only handle)
    bool directRefused = false;  // the kernel cannot reach this disk past its cache
    bool locked = false;
    bool wroteBlockZero = false;
    bool layoutChanged = false;  // this handle changed the kernel's partitions
  };
  struct DiskLock {
    KtFileDescriptor fd;
    int holders = 0;
  };

  Entry* Find(const KtStorageHandle& handle);
  // The entry of a handle that may change the disk; null (EROFS) for one opened read-only.
  Entry* FindWritable(const KtStorageHandle& handle);
  KtStorageHandle Add(Entry entry);
  static void NoReadAhead(const Entry& entry);
  bool Fail(int error);
  // The descriptor for a write past the page cache, or -1 when the write goes through it.
  int DirectDescriptor(Entry& entry, uint64_t offset, const uint8_t* data, uint64_t bytes,
                       uint64_t alignment);
  bool AcquireDiskLock(const Disk& disk);
  void ReleaseDiskLock(const Disk& disk);
  // A physical drive on a block device gets a new descriptor of its whole-disk node, opened for
  // writing with `flags` added: O_EXCL when it is locked, none when it is unlocked. An image
  // file or a volume keeps the one it has. False (the error kept) when the kernel refuses.
  bool ReopenPhysicalDisk(Entry& entry, int flags);
  // Runs `change` on the entry of a handle that may change the disk's mounts or the kernel's
  // partitions; an image file has neither, so the change succeeds on it without effect.
  template <typename Change>
  bool ChangeDisk(const KtStorageHandle& handle, Change change);
  // The disk behind a handle as sysfs describes it; none for an image file.
  std::optional<KtListedDisk> Listed(const KtStorageHandle& handle);

  std::map<KtStorageHandle::Id, Entry> entries_;
  std::map<std::pair<uint64_t, uint64_t>, DiskLock> locks_;
  std::vector<Disk> drives_;
  KtStorageHandle::Id nextId_ = 0;
  int32_t lastError_ = 0;
};
