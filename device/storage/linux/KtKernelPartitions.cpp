#include "KtKernelPartitions.h"

#include <linux/blkpg.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "KtLittleEndian.h"
#include "KtSysfsDisk.h"

namespace {

constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kEntriesOffset = 0x1BE;
constexpr uint32_t kEntryBytes = 16;

bool Blkpg(int fd, int operation, const blkpg_partition& partition) {
  blkpg_partition data = partition;
  blkpg_ioctl_arg argument{};
  argument.op = operation;
  argument.datalen = sizeof data;
  argument.data = &data;
  return ::ioctl(fd, BLKPG, &argument) == 0;
}

// A table that leads further (extended partitions, a GPT behind a protective entry) is the
// kernel's own to read: its list then holds more than the four entries.
bool LeadsFurther(const uint8_t* sector) {
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t type = sector[kEntriesOffset + i * kEntryBytes + 4];
    if (type == 0x05 || type == 0x0F || type == 0x85 || type == 0xEE) {
      return true;
    }
  }
  return false;
}

bool Contains(const std::vector<KtKernelPartitions::Entry>& list,
              const KtKernelPartitions::Entry& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

}  // namespace

std::vector<KtKernelPartitions::Entry> KtKernelPartitions::FromMbr(const uint8_t* sector,
                                                                   uint32_t blockSize) {
  std::vector<Entry> entries;
  if (sector[510] != 0x55 || sector[511] != 0xAA || blockSize < kSectorBytes) {
    return entries;
  }
  const uint64_t perBlock = blockSize / kSectorBytes;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t* raw = sector + kEntriesOffset + i * kEntryBytes;
    const uint32_t first = le::Get32(raw + 8);
    const uint32_t count = le::Get32(raw + 12);
    if (count != 0) {  // of any type, as the kernel's own reading lists them
      entries.push_back({i + 1, first * perBlock, count * perBlock});
    }
  }
  return entries;
}

std::vector<KtKernelPartitions::Entry> KtKernelPartitions::Listed(dev_t disk) {
  std::vector<Entry> entries;
  for (const KtSysfsDisk::Partition& partition : KtSysfsDisk::Partitions(disk)) {
    entries.push_back({partition.number, partition.startSector, partition.sectors});
  }
  return entries;
}

bool KtKernelPartitions::Add(int fd, const Entry& entry) {
  blkpg_partition data{};
  data.start = static_cast<long long>(entry.startSector * kSectorBytes);
  data.length = static_cast<long long>(entry.sectors * kSectorBytes);
  data.pno = static_cast<int>(entry.number);
  return Blkpg(fd, BLKPG_ADD_PARTITION, data);
}

bool KtKernelPartitions::Remove(int fd, uint32_t number) {
  blkpg_partition data{};
  data.pno = static_cast<int>(number);
  return Blkpg(fd, BLKPG_DEL_PARTITION, data);
}

bool KtKernelPartitions::Reflect(int fd, dev_t disk) {
  int blockSize = 0;
  if (::ioctl(fd, BLKSSZGET, &blockSize) != 0 || blockSize < static_cast<int>(kSectorBytes)) {
    return false;
  }
  std::vector<uint8_t> block(static_cast<size_t>(blockSize));
  if (::pread(fd, block.data(), block.size(), 0) != static_cast<ssize_t>(block.size())) {
    return false;
  }
  const std::vector<Entry> wanted = FromMbr(block.data(), static_cast<uint32_t>(blockSize));
  const bool reread = ::ioctl(fd, BLKRRPART) == 0;  // refused or not, the list is checked below
  if (reread && !wanted.empty() && LeadsFurther(block.data())) {
    return true;
  }
  std::vector<Entry> listed = Listed(disk);
  if (listed == wanted) {
    return true;
  }
  for (const Entry& entry : listed) {
    if (!Contains(wanted, entry)) {
      Remove(fd, entry.number);
    }
  }
  for (const Entry& entry : wanted) {
    if (!Contains(listed, entry)) {
      Add(fd, entry);
    }
  }
  return Listed(disk) == wanted;
}
