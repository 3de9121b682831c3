#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

// The kernel's list of a whole disk's partitions, which the partition nodes (/dev/sdb1...) come
// from, and the partition table in the disk's block 0 that it should reflect.
//
// After a new table is written, the kernel is asked to read it again (BLKRRPART). It may refuse
// (a loop device without partition scanning, a partition held open) or read another list than
// the table holds (a kernel built without the parser of this table); the list is then changed
// entry by entry with BLKPG, as partition editors do: entries that differ removed, missing ones
// added. A table with extended partitions or a GPT behind it (which this program never writes)
// is left to the kernel's own reading when it made one.
class KtKernelPartitions {
 public:
  // One partition: its number (1 to 4 for a primary entry), first sector and sector count,
  // in 512-byte sectors whatever the logical block size.
  struct Entry {
    uint32_t number = 0;
    uint64_t startSector = 0;
    uint64_t sectors = 0;
    bool operator==(const Entry&) const = default;
  };

  // The used primary entries (block count not 0, whatever the type) of the MBR in `sector` of a
  // disk of `blockSize`-byte logical blocks; none when the sector holds no MBR signature.
  static std::vector<Entry> FromMbr(const uint8_t* sector, uint32_t blockSize);
  // The kernel's list of the whole disk `disk`, by number.
  static std::vector<Entry> Listed(dev_t disk);

  // Makes the kernel's list of the whole disk open as `fd` (device number `disk`) equal the
  // table in its block 0. True when it then does.
  static bool Reflect(int fd, dev_t disk);

  // One change of the kernel's list through BLKPG; false with errno set when refused.
  static bool Add(int fd, const Entry& entry);
  static bool Remove(int fd, uint32_t number);
};
