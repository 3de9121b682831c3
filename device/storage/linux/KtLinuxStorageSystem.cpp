#include "KtLinuxStorageSystem.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "KtDiskUses.h"
#include "KtKernelPartitions.h"
#include "KtLinuxImageFile.h"
#include "KtLinuxSparseImage.h"
#include "KtMountTable.h"
#include "KtSysfsDisk.h"
#include "KtSysfsDiskList.h"

namespace {

// The largest piece one pread/pwrite call is given.
constexpr uint64_t kMaxSyscallBytes = 0x40000000;

bool IsMountedFrom(const KtMountTable::Mount& mount, dev_t disk) {
  if (mount.device != 0 && KtSysfsDisk::WholeDisk(mount.device) == disk) {
    return true;
  }
  struct stat st {};
  return !mount.source.empty() && mount.source[0] == '/' &&
         ::stat(mount.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
         KtSysfsDisk::WholeDisk(st.st_rdev) == disk;
}

}  // namespace

std::unique_ptr<KtStorageSystem> KtStorageSystem::Create() {
  return std::make_unique<KtLinuxStorageSystem>();
}

KtLinuxStorageSystem::KtLinuxStorageSystem() = default;

KtLinuxStorageSystem::~KtLinuxStorageSystem() = default;

bool KtLinuxStorageSystem::Fail(int error) {
  lastError_ = error;
  return false;
}

KtLinuxStorageSystem::Entry* KtLinuxStorageSystem::Find(const KtStorageHandle& handle) {
  const auto found = entries_.find(handle.GetId());
  if (!handle.IsValid() || found == entries_.end()) {
    lastError_ = EBADF;
    return nullptr;
  }
  return &found->second;
}

// Reads of a disk come from the medium one request at a time (a block of the partition table,
// a marker, a piece of the read-back): no read-ahead, which would read blocks nobody asked for.
void KtLinuxStorageSystem::NoReadAhead(const Entry& entry) {
  if (!entry.disk.image && entry.fd.IsOpen()) {
    ::posix_fadvise(entry.fd.Get(), 0, 0, POSIX_FADV_RANDOM);
  }
}

KtLinuxStorageSystem::Entry* KtLinuxStorageSystem::FindWritable(const KtStorageHandle& handle) {
  Entry* entry = Find(handle);
  if (entry != nullptr && entry->readOnly) {
    lastError_ = EROFS;
    return nullptr;
  }
  return entry;
}

KtStorageHandle KtLinuxStorageSystem::Add(Entry entry) {
  const KtStorageHandle::Id id = nextId_++;
  entries_.emplace(id, std::move(entry));
  return MakeHandle(id);
}

std::string KtLinuxStorageSystem::PrepareVolume(const KtVolumeTarget& target) {
  return target.IsLetter() ? std::string()
                           : KtLinuxImageFile::Prepare(target.path, target.imageSize);
}

KtStorageHandle KtLinuxStorageSystem::OpenVolume(const KtVolumeTarget& target) {
  if (target.IsLetter()) {
    Fail(ENODEV);  // drive letters name Windows volumes; there are none here
    return {};
  }
  struct stat st {};
  if (::stat(target.path.c_str(), &st) != 0) {
    Fail(errno);
    return {};
  }
  Entry entry;
  entry.readOnly = target.IsReadOnly();
  if (S_ISBLK(st.st_mode)) {
    entry.disk.device = KtSysfsDisk::WholeDisk(st.st_rdev);
    entry.disk.node =
        entry.disk.device == st.st_rdev ? target.path : KtSysfsDisk::NodeOf(entry.disk.device);
    if (entry.disk.device == 0 || entry.disk.node.empty()) {
      Fail(ENODEV);
      return {};
    }
    entry.disk.key = {0, entry.disk.device};
    entry.partitionNumber = KtSysfsDisk::PartitionNumber(st.st_rdev);
    entry.fd = KtFileDescriptor(::open(entry.disk.node.c_str(), O_RDONLY | O_CLOEXEC));
  } else if (S_ISREG(st.st_mode)) {
    entry.disk.image = true;
    entry.disk.node = target.path;
    entry.disk.key = {st.st_dev, st.st_ino};
    entry.disk.imageBytes = static_cast<uint64_t>(st.st_size);
    entry.fd = KtFileDescriptor(
        ::open(target.path.c_str(), (entry.readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC));
  } else {
    Fail(ENODEV);
    return {};
  }
  if (!entry.fd.IsOpen()) {
    Fail(errno);
    return {};
  }
  const bool known = std::any_of(drives_.begin(), drives_.end(),
                                 [&](const Disk& disk) { return disk.key == entry.disk.key; });
  if (!known) {
    drives_.push_back(entry.disk);
  }
  return Add(std::move(entry));
}

KtStorageHandle KtLinuxStorageSystem::OpenPhysicalDrive(uint32_t index, KtOpenMode mode) {
  if (index >= drives_.size()) {
    Fail(ENXIO);
    return {};
  }
  Entry entry;
  entry.physicalDrive = true;
  entry.readOnly = mode == KtOpenMode::kReadOnly;
  entry.disk = drives_[index];
  entry.fd = KtFileDescriptor(
      ::open(entry.disk.node.c_str(), (entry.readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC));
  if (!entry.fd.IsOpen()) {
    Fail(errno);
    return {};
  }
  NoReadAhead(entry);
  return Add(std::move(entry));
}

bool KtLinuxStorageSystem::AcquireDiskLock(const Disk& disk) {
  auto found = locks_.find(disk.key);
  if (found != locks_.end()) {
    ++found->second.holders;
    return true;
  }
  KtFileDescriptor fd(::open(disk.node.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    return Fail(errno);
  }
  locks_.emplace(disk.key, DiskLock{std::move(fd), 1});
  return true;
}

void KtLinuxStorageSystem::ReleaseDiskLock(const Disk& disk) {
  auto found = locks_.find(disk.key);
  if (found != locks_.end() && --found->second.holders == 0) {
    locks_.erase(found);
  }
}

bool KtLinuxStorageSystem::ReopenPhysicalDisk(Entry& entry, int flags) {
  if (!entry.physicalDrive || entry.disk.image) {
    return true;
  }
  KtFileDescriptor reopened(::open(entry.disk.node.c_str(), O_RDWR | flags | O_CLOEXEC));
  if (!reopened.IsOpen()) {
    return Fail(errno);
  }
  entry.fd = std::move(reopened);
  NoReadAhead(entry);
  return true;
}

template <typename Change>
bool KtLinuxStorageSystem::ChangeDisk(const KtStorageHandle& handle, Change change) {
  Entry* entry = FindWritable(handle);
  return entry != nullptr && (entry->disk.image || change(*entry));
}

bool KtLinuxStorageSystem::Lock(const KtStorageHandle& handle) {
  Entry* entry = FindWritable(handle);
  if (entry == nullptr) {
    return false;
  }
  if (entry->locked) {
    return true;
  }
  if (!AcquireDiskLock(entry->disk)) {
    return false;
  }
  if (!ReopenPhysicalDisk(*entry, O_EXCL)) {
    ReleaseDiskLock(entry->disk);
    return false;
  }
  entry->locked = true;
  return true;
}

bool KtLinuxStorageSystem::Unlock(const KtStorageHandle& handle) {
  Entry* entry = Find(handle);
  if (entry == nullptr) {
    return false;
  }
  if (!entry->locked) {
    return Fail(ENOLCK);
  }
  if (!ReopenPhysicalDisk(*entry, 0)) {
    return false;
  }
  ReleaseDiskLock(entry->disk);
  entry->locked = false;
  return true;
}

bool KtLinuxStorageSystem::Dismount(const KtStorageHandle& handle) {
  return ChangeDisk(handle, [this](const Entry& entry) {
    std::vector<KtMountTable::Mount> mounts = KtMountTable::Read();
    bool all = true;
    // Last mounted first, so that a file system mounted inside another goes before it.
    for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount) {
      if (IsMountedFrom(*mount, entry.disk.device) && !KtMountTable::Unmount(mount->mountPoint)) {
        all = Fail(errno);
      }
    }
    return all;
  });
}

bool KtLinuxStorageSystem::GetDeviceNumber(const KtStorageHandle& handle, KtDeviceNumber& number) {
  const Entry* entry = Find(handle);
  if (entry == nullptr) {
    return false;
  }
  number.deviceType =
      entry->disk.image ? KtDeviceNumber::kImageFileDevice : KtDeviceNumber::kDiskDevice;
  number.deviceNumber = entry->disk.key.second;
  number.partitionNumber = entry->physicalDrive ? 0 : entry->partitionNumber;
  return true;
}

bool KtLinuxStorageSystem::GetGeometry(const KtStorageHandle& handle, KtDiskGeometry& geometry) {
  const Entry* entry = Find(handle);
  if (entry == nullptr) {
    return false;
  }
  uint64_t bytes = 0;
  uint32_t blockSize = KtLinuxImageFile::kBlockSize;
  if (entry->disk.image) {
    struct stat st {};
    if (::fstat(entry->fd.Get(), &st) != 0) {
      return Fail(errno);
    }
    bytes = static_cast<uint64_t>(st.st_size);
  } else {
    int logical = 0;
    if (::ioctl(entry->fd.Get(), BLKSSZGET, &logical) != 0 ||
        ::ioctl(entry->fd.Get(), BLKGETSIZE64, &bytes) != 0) {
      return Fail(errno);
    }
    if (logical <= 0) {
      return Fail(EINVAL);
    }
    blockSize = static_cast<uint32_t>(logical);
  }
  geometry.cylinders = static_cast<int64_t>(bytes / blockSize);
  geometry.tracksPerCylinder = 1;
  geometry.sectorsPerTrack = 1;
  geometry.bytesPerSector = blockSize;
  geometry.mediaType =
      IsRemovable(handle) ? KtDiskGeometry::kRemovableMedia : KtDiskGeometry::kFixedMedia;
  return true;
}

bool KtLinuxStorageSystem::IsRemovable(const KtStorageHandle& handle) {
  const Entry* entry = Find(handle);
  return entry != nullptr && !entry->disk.image && KtSysfsDisk::IsRemovable(entry->disk.device);
}

// A read-only block device opens for writing without complaint and fails each write with EPERM:
// the kernel's read-only flag (BLKROGET) and the disk's ro attribute say so before a write.
bool KtLinuxStorageSystem::IsWritable(const KtStorageHandle& handle) {
  const Entry* entry = Find(handle);
  if (entry == nullptr || entry->disk.image) {
    return true;
  }
  int readOnly = 0;
  if (::ioctl(entry->fd.Get(), BLKROGET, &readOnly) == 0 && readOnly != 0) {
    return false;
  }
  return !KtSysfsDisk::IsReadOnly(entry->disk.device);
}

bool KtLinuxStorageSystem::DeleteLayout(const KtStorageHandle& handle) {
  return ChangeDisk(handle, [this](Entry& entry) {
    entry.layoutChanged = true;
    bool all = true;
    for (const KtSysfsDisk::Partition& partition : KtSysfsDisk::Partitions(entry.disk.device)) {
      if (!KtKernelPartitions::Remove(entry.fd.Get(), partition.number)) {
        all = Fail(errno);
      }
    }
    return all;
  });
}

bool KtLinuxStorageSystem::SetLayout(const KtStorageHandle& handle, const KtDriveLayout& layout) {
  return ChangeDisk(handle, [this, &layout](Entry& entry) {
    entry.layoutChanged = true;
    for (const KtDriveLayout::Entry& partition : layout.entries) {
      if (partition.partitionType == 0 || partition.partitionLength <= 0) {
        continue;
      }
      const KtKernelPartitions::Entry added{partition.partitionNumber,
                                            static_cast<uint64_t>(partition.startingOffset) / 512,
                                            static_cast<uint64_t>(partition.partitionLength) / 512};
      if (!KtKernelPartitions::Add(entry.fd.Get(), added)) {
        return Fail(errno);
      }
    }
    return true;
  });
}

bool KtLinuxStorageSystem::GetLayout(const KtStorageHandle& handle, KtDriveLayout& layout) {
  const Entry* entry = Find(handle);
  if (entry == nullptr) {
    return false;
  }
  layout = KtDriveLayout{};
  for (uint32_t i = 0; i < layout.entries.size(); ++i) {
    layout.entries[i].partitionNumber = i + 1;
  }
  if (entry->disk.image) {
    return true;
  }
  KtDiskGeometry geometry;
  if (!GetGeometry(handle, geometry)) {
    return false;
  }
  for (const KtSysfsDisk::Partition& partition : KtSysfsDisk::Partitions(entry->disk.device)) {
    if (partition.number < 1 || partition.number > layout.entries.size()) {
      continue;
    }
    KtDriveLayout::Entry& slot = layout.entries[partition.number - 1];
    slot.startingOffset = static_cast<int64_t>(partition.startSector * 512);
    slot.partitionLength = static_cast<int64_t>(partition.sectors * 512);
    slot.hiddenSectors =
        static_cast<uint32_t>(partition.startSector * 512 / geometry.bytesPerSector);
    slot.recognizedPartition = true;
  }
  return true;
}

bool KtLinuxStorageSystem::ReadAt(const KtStorageHandle& handle, uint64_t offset, uint8_t* data,
                                  uint64_t bytes) {
  Entry* entry = Find(handle);
  if (entry == nullptr) {
    return false;
  }
  if (entry->disk.image) {
    return KtLinuxSparseImage::Read(entry->fd.Get(), offset, data, bytes) || Fail(errno);
  }
  // A read through the page cache has the cached pages of its range dropped first, so that it
  // comes from the medium: what this program wrote is flushed, so its pages are clean; and a
  // read-only handle's pages may be older than what a mounted partition's file system has
  // written to the medium since (it caches its blocks apart from the whole disk's, and they
  // stay). The kernel drops whole pages only, so the range is widened to the pages it
  // touches. A direct read passes the cache by itself.
  const auto dropCached = [&] {
    const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    const uint64_t from = offset / page * page;
    const uint64_t to = (offset + bytes + page - 1) / page * page;
    ::posix_fadvise(entry->fd.Get(), static_cast<off_t>(from), static_cast<off_t>(to - from),
                    POSIX_FADV_DONTNEED);
  };
  int fd =
      entry->readOnly ? DirectDescriptor(*entry, offset, data, bytes, kDirectReadAlignment) : -1;
  if (fd < 0) {
    dropCached();
  }
  for (uint64_t done = 0; done < bytes;) {
    const ssize_t got =
        ::pread(fd >= 0 ? fd : entry->fd.Get(), data + done,
                std::min(bytes - done, kMaxSyscallBytes), static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0 && errno == EINVAL && fd >= 0) {
      // The disk wants another alignment for direct reads: the cache takes this one, and
      // every later read of this disk.
      entry->directRefused = true;
      entry->directFd.Reset();
      fd = -1;
      dropCached();
      continue;
    }
    if (got <= 0) {
      return Fail(got == 0 ? EIO : errno);  // the medium ended before the range did
    }
    done += static_cast<uint64_t>(got);
  }
  return true;
}

int KtLinuxStorageSystem::DirectDescriptor(Entry& entry, uint64_t offset, const uint8_t* data,
                                           uint64_t bytes, uint64_t alignment) {
  const bool aligned = offset % alignment == 0 && bytes % alignment == 0 &&
                       reinterpret_cast<uintptr_t>(data) % alignment == 0;
  if (!aligned || entry.disk.image || entry.directRefused) {
    return -1;
  }
  if (!entry.directFd.IsOpen()) {
    // Reopened through the descriptor itself, so that it is the very disk held.
    const std::string self = "/proc/self/fd/" + std::to_string(entry.fd.Get());
    entry.directFd = KtFileDescriptor(
        ::open(self.c_str(), (entry.readOnly ? O_RDONLY : O_RDWR) | O_DIRECT | O_CLOEXEC));
    if (!entry.directFd.IsOpen()) {
      entry.directRefused = true;
      return -1;
    }
  }
  return entry.directFd.Get();
}

bool KtLinuxStorageSystem::WriteAt(const KtStorageHandle& handle, uint64_t offset,
                                   const uint8_t* data, uint64_t bytes) {
  Entry* entry = FindWritable(handle);
  if (entry == nullptr) {
    return false;
  }
  if (entry->disk.image) {
    if (!KtLinuxSparseImage::Write(entry->fd.Get(), entry->disk.imageBytes, offset, data, bytes)) {
      return Fail(errno);
    }
    entry->wroteBlockZero = entry->wroteBlockZero || (offset == 0 && bytes != 0);
    return true;
  }
  int fd = DirectDescriptor(*entry, offset, data, bytes, kDirectAlignment);
  for (uint64_t done = 0; done < bytes;) {
    const ssize_t put =
        ::pwrite(fd >= 0 ? fd : entry->fd.Get(), data + done,
                 std::min(bytes - done, kMaxSyscallBytes), static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0 && errno == EINVAL && fd >= 0) {
      // The disk wants another alignment for direct writes: the cache takes the rest, and
      // every later write of this disk.
      entry->directRefused = true;
      entry->directFd.Reset();
      fd = -1;
      continue;
    }
    if (put <= 0) {
      return Fail(put == 0 ? EIO : errno);
    }
    done += static_cast<uint64_t>(put);
  }
  if (offset == 0 && bytes != 0) {
    entry->wroteBlockZero = true;
  }
  return true;
}

bool KtLinuxStorageSystem::Flush(const KtStorageHandle& handle) {
  const Entry* entry = Find(handle);
  if (entry == nullptr) {
    return false;
  }
  return ::fdatasync(entry->fd.Get()) == 0 || Fail(errno);
}

void KtLinuxStorageSystem::Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::vector<KtDiskUse> KtLinuxStorageSystem::DiskUses() { return KtDiskUses::Read(); }

std::optional<KtListedDisk> KtLinuxStorageSystem::Listed(const KtStorageHandle& handle) {
  const Entry* entry = Find(handle);
  KtListedDisk disk;
  if (entry == nullptr || entry->disk.image ||
      !KtSysfsDiskList().Describe(entry->disk.device, disk)) {
    return std::nullopt;
  }
  return disk;
}

bool KtLinuxStorageSystem::DescribeDisk(const KtStorageHandle& handle, KtDiskTraits& traits) {
  const std::optional<KtListedDisk> disk = Listed(handle);
  if (!disk) {
    return false;
  }
  traits = disk->traits;
  return true;
}

// A reader with removable media learns of a card put in or taken out only when someone asks it
// (nothing may poll it on a machine without a desktop's disk service): each one is opened for
// reading, which makes the kernel check the medium, before the disks are described, so that
// the list shows what the readers hold now. O_NONBLOCK opens an empty reader too.
std::vector<KtListedDisk> KtLinuxStorageSystem::ListDisks() {
  const KtSysfsDiskList sysfs;
  for (const KtListedDisk& disk : sysfs.List()) {
    if (disk.traits.removable) {
      const KtFileDescriptor asked(::open(disk.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }
  }
  return sysfs.List();
}

std::optional<std::string> KtLinuxStorageSystem::DiskSerial(const KtStorageHandle& handle) {
  const std::optional<KtListedDisk> disk = Listed(handle);
  return disk ? disk->serial : std::nullopt;
}

void KtLinuxStorageSystem::Release(KtStorageHandle::Id id) {
  const auto found = entries_.find(id);
  if (found == entries_.end()) {
    return;
  }
  Entry& entry = found->second;
  if ((entry.wroteBlockZero || entry.layoutChanged) && !entry.disk.image) {
    // The kernel's partitions become those of the table now in block 0, so that their nodes
    // appear without replugging the card and no entry set for the run outlives it. The run
    // is done either way.
    ::fdatasync(entry.fd.Get());
    KtKernelPartitions::Reflect(entry.fd.Get(), entry.disk.device);
  }
  if (entry.locked) {
    ReleaseDiskLock(entry.disk);
  }
  entries_.erase(found);
}

// The slot's path followed to the device it names now; the device opened for reading without
// waiting for a medium (which makes the kernel ask the reader, and refuse with ENOMEDIUM when
// none is in), its size asked and the device closed at once. Who the card is comes from sysfs.
KtSlotMedium KtLinuxStorageSystem::ProbeSlot(const std::string& path) {
  KtSlotMedium medium;
  char resolved[PATH_MAX];
  struct stat st {};
  if (::realpath(path.c_str(), resolved) == nullptr || ::stat(resolved, &st) != 0 ||
      !S_ISBLK(st.st_mode)) {
    return medium;  // nothing there yet, or nothing that is a card
  }
  medium.node = resolved;
  medium.device = st.st_rdev;
  medium.state = KtSlotMedium::State::kNoMedium;
  const KtFileDescriptor asked(::open(resolved, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  uint64_t bytes = 0;
  if (!asked.IsOpen()) {
    if (errno == ENOENT || errno == ENXIO || errno == ENODEV) {
      medium.state = KtSlotMedium::State::kAbsent;  // the device went as it was looked at
    }
    return medium;
  }
  if (::ioctl(asked.Get(), BLKGETSIZE64, &bytes) != 0 || bytes == 0) {
    return medium;
  }
  medium.state = KtSlotMedium::State::kCard;
  medium.bytes = bytes;
  KtListedDisk disk;
  if (KtSysfsDiskList().Describe(st.st_rdev, disk)) {
    medium.serial = disk.serial.value_or("");
    medium.generation = disk.backingFile.value_or("");
  }
  const std::string sequence = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                               std::to_string(minor(st.st_rdev)) + "/diskseq";
  if (const KtFileDescriptor file(::open(sequence.c_str(), O_RDONLY | O_CLOEXEC)); file.IsOpen()) {
    char text[32] = {};
    const ssize_t got = ::read(file.Get(), text, sizeof text - 1);
    medium.generation += " " + std::string(text, got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  return medium;
}
