#include "CKtSDisk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KtErrorCodes.h"
#include "RecordingSink.h"

namespace {

// Copies count bytes starting at from. Nothing is checked against the array's size, so the default
// arguments need an array of at least 512 bytes.
std::vector<uint8_t> Bytes(const CKtByteArray& array, uint32_t from = 0, uint32_t count = 512) {
  return {array.Data() + from, array.Data() + from + count};
}

// A 512-byte image: the given bytes at 0, the given tail at `tailAt`, zero elsewhere.
std::vector<uint8_t> Image(const std::vector<uint8_t>& head, uint32_t tailAt = 0,
                           const std::vector<uint8_t>& tail = {}) {
  std::vector<uint8_t> image(512, 0);
  std::copy(head.begin(), head.end(), image.begin());
  // The tail is copied last and wins where it overlaps the head; tailAt plus its length must not
  // pass 512. The FSInfo image uses this limit fully, with 28 bytes at 484.
  std::copy(tail.begin(), tail.end(), image.begin() + tailAt);
  return image;
}

// Puts the boot signature into the last two bytes of a sector. It works on its own copy, which
// must be 512 bytes long.
std::vector<uint8_t> WithSignature(std::vector<uint8_t> image) {
  image[510] = 0x55;
  image[511] = 0xAA;
  return image;
}

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// Joins fields in on-disk order, so a boot sector can be written down field by field. Offsets
// follow from the lengths before them: one byte too many or too few shifts everything after it.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

struct VolumeCase {
  uint32_t deviceBlocks;
  uint32_t start;
  uint32_t partitionBlocks;
  FatType type;
  uint32_t sectorsPerCluster;
  uint32_t fatSize;
  uint32_t rootDirSectors;
  CardChsGeometry geometry;
};

TEST(CKtSDisk, VolumeParametersAndGeometry) {
  // Geometry is cylinders, heads, sectors per track. It may cover less than the device: 998 x 194
  // x 40 is 7,744,480 of 7,744,512 blocks, and the largest card stops at 1024 x 255 x 63. Root
  // directory sectors are 512 entries * 32 bytes / 512 = 32 on FAT12 and FAT16, and one cluster on
  // FAT32.
  const VolumeCase cases[] = {
      {8192, 100, 8000, FatType::kFat12, 8, 4, 32, {1, 256, 32}},
      {20480, 256, 20000, FatType::kFat16, 1, 78, 32, {2, 256, 40}},
      {200000, 256, 190000, FatType::kFat32, 2, 740, 2, {16, 250, 50}},
      {7744512, 256, 7700000, FatType::kFat32, 8, 7513, 8, {998, 194, 40}},
      {31116288, 256, 31000000, FatType::kFat32, 16, 15130, 16, {1024, 255, 63}},
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE("device blocks " + std::to_string(c.deviceBlocks));
    const CKtSDisk disk(c.deviceBlocks, c.partitionBlocks, c.start, 512, false, 0);
    ASSERT_EQ(0, disk.GetErrorCode());
    EXPECT_EQ(0, disk.GetSystemError());
    EXPECT_EQ("CKtDisk", disk.GetName());
    EXPECT_EQ(c.type, disk.GetFatType());
    EXPECT_EQ(c.sectorsPerCluster, disk.GetVolume().sectorsPerCluster);
    // Byte 13 of the boot sector holds the cluster size, so this ties the written record to the
    // computed volume.
    EXPECT_EQ(c.sectorsPerCluster, disk.GetBootSector().Data()[13]);
    EXPECT_EQ(c.fatSize, disk.GetVolume().fatSize);
    EXPECT_EQ(c.rootDirSectors, disk.GetRootDirSectors());
    EXPECT_EQ(c.geometry, disk.GetGeometry());
  }
}

TEST(CKtSDisk, Fat16BootSector) {
  const CKtSDisk disk(20480, 20000, 256, 512, false, 0);
  // Multi-byte fields are little-endian: 20,000 is 0x4E20 and appears as 20 4E. The fields listed
  // fill bytes 0 to 61, with the serial number and the 11-byte label left zero.
  const std::vector<uint8_t> expected = WithSignature(Image(Concat({
      {0xEB, 0x3E, 0x90},
      Text("MSWIN4.1"),
      {0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0x00,
       0x02},                          // 512 bytes, 1 per cluster, 1 reserved, 2 FATs, 512 entries
      {0x20, 0x4E, 0xF8, 0x4E, 0x00},  // 20,000 sectors, media, FAT size 78
      {0x28, 0x00, 0x00, 0x01},        // 40 sectors per track, 256 heads
      {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // 256 hidden, no 32-bit total
      {0x80, 0x00, 0x29, 0x00, 0x00, 0x00, 0x00},        // drive, reserved, signature, serial
      std::vector<uint8_t>(11, 0),
      Text("FAT16   "),
  })));
  EXPECT_EQ(expected, Bytes(disk.GetBootSector()));
}

TEST(CKtSDisk, Fat32BootRecord) {
  const CKtSDisk disk(7744512, 7700000, 256, 512, false, 0);
  // The FAT32 fields from byte 36 on push the drive number to byte 64 and the type text to byte
  // 82, against 36 and 54 on FAT16. 7,700,000 is 0x757E20, stored as 20 7E 75 00.
  const std::vector<uint8_t> expected = WithSignature(Image(Concat({
      {0xEB, 0x3E, 0x90},
      Text("MSWIN4.1"),
      {0x00, 0x02, 0x08, 0x20, 0x00, 0x02, 0x00,
       0x00},                          // 8 per cluster, 32 reserved, no root entries
      {0x00, 0x00, 0xF8, 0x00, 0x00},  // totals in 32 bits, media, FAT size in 32 bits
      {0x28, 0x00, 0xC2, 0x00},        // 40 sectors per track, 194 heads
      {0x00, 0x01, 0x00, 0x00, 0x20, 0x7E, 0x75, 0x00},  // 256 hidden, 7,700,000 sectors
      {0x59, 0x1D, 0x00, 0x00},                          // FAT size 7,513
      {0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00},  // flags, version, root cluster 2
      {0x01, 0x00, 0x06, 0x00},                          // FSInfo at 1, backup at 6
      std::vector<uint8_t>(12, 0),
      {0x80, 0x00, 0x29, 0x00, 0x00, 0x00, 0x00},
      std::vector<uint8_t>(11, 0),
      Text("FAT32   "),
  })));
  EXPECT_EQ(expected, Bytes(disk.GetBootSector()));
  // The two runs of four 0xFF bytes are the free cluster count and the next free cluster, both
  // marked as unknown.
  EXPECT_EQ(
      Image({0x52, 0x52, 0x61, 0x41}, 484,
            {0x72, 0x72, 0x41, 0x61, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,
             0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x00, 0x00, 0x55, 0xAA}),
      Bytes(disk.GetFsInfoSector()));
  EXPECT_EQ(WithSignature(Image({})), Bytes(disk.GetThirdBootSector()));
}

TEST(CKtSDisk, FatHeaders) {
  struct HeaderCase {
    uint32_t deviceBlocks;
    uint32_t partitionBlocks;
    std::vector<uint8_t> header;
  };
  // The first two FAT entries are reserved, and their width sets the header's length: 2 * 12 bits
  // are 3 bytes, 2 * 16 bits are 4. FAT32 adds a third entry, the end-of-chain mark for cluster 2,
  // because the root directory occupies that cluster.
  const HeaderCase cases[] = {
      {8192, 8000, {0xF8, 0xFF, 0xFF}},
      {20480, 20000, {0xF8, 0xFF, 0xFF, 0xFF}},
      {200000, 190000, {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const HeaderCase& c : cases) {
    const CKtSDisk disk(c.deviceBlocks, c.partitionBlocks, 256, 512, false, 0);
    CKtByteArray sector(512);
    EXPECT_EQ(0, disk.WriteFatHeader(sector));
    EXPECT_EQ(Image(c.header), Bytes(sector)) << "device blocks " << c.deviceBlocks;
  }
}

TEST(CKtSDisk, FatTypeFollowsTheDeviceSize) {
  struct TypeCase {
    uint32_t deviceBlocks;
    uint32_t bytesPerBlock;
    bool forceFat16;
    FatType type;
  };
  // The limits are in bytes, not blocks: 8,192 * 512 and 1,024 * 4,096 are both 4 MiB, the last
  // FAT12 size, and FAT16 ends at 32 MiB. 16,777,216 blocks of 512 bytes are 2^33 bytes, which cut
  // to 32 bits would be 0 and pass for FAT12. The FAT16 override wins on small and large devices
  // alike.
  const TypeCase cases[] = {
      {8192, 512, false, FatType::kFat12},     {8193, 512, false, FatType::kFat16},
      {65536, 512, false, FatType::kFat16},    {65537, 512, false, FatType::kFat32},
      {1024, 4096, false, FatType::kFat12},    {1025, 4096, false, FatType::kFat16},
      {16777216, 512, false, FatType::kFat32}, {UINT32_MAX, 4096, false, FatType::kFat32},
      {8192, 512, true, FatType::kFat16},      {16777216, 512, true, FatType::kFat16},
  };
  for (const TypeCase& c : cases) {
    EXPECT_EQ(c.type, fat_volume::ChooseType(c.deviceBlocks, c.bytesPerBlock, c.forceFat16))
        << c.deviceBlocks << " blocks of " << c.bytesPerBlock;
  }
  // Every partition of a card above 32 MiB is FAT32, however small.
  EXPECT_EQ(FatType::kFat32, CKtSDisk(16777216, 100000, 2048, 512, false, 0).GetFatType());
}

TEST(CKtSDisk, ClusterSizeTables) {
  struct ClusterCase {
    FatType type;
    uint32_t partitionBlocks;
    uint32_t sectorsPerCluster;  // 0: refused
  };
  // Rows sit on both sides of the limits. For FAT32, 65,525 clusters of 2 sectors need 131,050
  // sectors, which leaves 1,060 of 132,110 blocks for the reserved area and the FATs; with one
  // block fewer the size falls back to 1.
  const ClusterCase cases[] = {
      {FatType::kFat16, 8400, 0},
      {FatType::kFat16, 8401, 1},
      {FatType::kFat16, 65536, 1},
      {FatType::kFat16, 65537, 2},
      {FatType::kFat16, 262144, 4},
      {FatType::kFat16, 524288, 8},
      {FatType::kFat16, 1048576, 16},
      {FatType::kFat16, 2097152, 32},
      {FatType::kFat16, 4194304, 64},
      {FatType::kFat16, 4194305, 0},
      {FatType::kFat32, 66600, 0},
      {FatType::kFat32, 66601, 1},
      {FatType::kFat32, 131072, 1},
      {FatType::kFat32, 532480, 4},
      // Where the table's size would leave fewer than 65,525 clusters, the next smaller size.
      {FatType::kFat32, 131073, 1},
      {FatType::kFat32, 132109, 1},
      {FatType::kFat32, 132110, 2},
      {FatType::kFat32, 262144, 2},
      {FatType::kFat32, 262145, 2},
      {FatType::kFat32, 263157, 2},
      {FatType::kFat32, 263158, 4},
      {FatType::kFat32, 532481, 8},
      {FatType::kFat32, 16777217, 16},
      {FatType::kFat32, 33554433, 32},
      {FatType::kFat32, 67108865, 64},
      {FatType::kFat32, UINT32_MAX, 64},
      {FatType::kFat12, 8192, 8},
  };
  for (const ClusterCase& c : cases) {
    const auto volume = fat_volume::Compute(c.type, c.partitionBlocks, 512);
    // An empty result becomes 0, which no real cluster size can be, so refused and accepted rows
    // share one comparison.
    EXPECT_EQ(c.sectorsPerCluster, volume ? volume->sectorsPerCluster : 0)
        << c.partitionBlocks << " blocks";
  }
  // Forced FAT16 on a 1 GiB partition.
  const CKtSDisk forced(4194304, 2097152, 2048, 512, true, 0);
  ASSERT_EQ(0, forced.GetErrorCode());
  EXPECT_EQ(FatType::kFat16, forced.GetFatType());
  EXPECT_EQ(32u, forced.GetVolume().sectorsPerCluster);
}

// The FAT definition tells the type by the cluster count: every FAT32 volume the program makes
// has at least 65,525 clusters, or it would be read as FAT16.
TEST(CKtSDisk, EveryFat32VolumeHasFat32sClusterCount) {
  // Starts at the smallest FAT32 size accepted and passes the steps after 131,072, 262,144 and
  // 532,480 blocks, where a larger cluster could push the count too low. The next step, after
  // 16,777,216 blocks, leaves about a million clusters.
  for (uint32_t blocks = 66601; blocks <= 600000; ++blocks) {
    const auto volume = fat_volume::Compute(FatType::kFat32, blocks, 512);
    ASSERT_TRUE(volume.has_value()) << blocks;
    // On FAT32 the root directory lies in the data clusters, so RootDirStart is also where the
    // data area begins. The division drops a partial cluster at the end.
    const uint64_t clusters = (blocks - volume->RootDirStart()) / volume->sectorsPerCluster;
    ASSERT_GE(clusters, 65525u) << blocks << " blocks";
  }
}

TEST(CKtSDisk, TotalSectorsField) {
  for (uint32_t blocks : {65535u, 65536u}) {
    // FAT16 is forced because this device would otherwise get FAT32, which refuses partitions this
    // small.
    const CKtSDisk disk(16777216, blocks, 0, 512, true, 0);
    ASSERT_EQ(0, disk.GetErrorCode());
    const bool small = blocks < 65536;
    // 65,535 is the largest total that fits the 16-bit field at byte 19. From 65,536 on that field
    // is 0 and the 32-bit field at byte 32 holds the total, so exactly one of them is in use.
    EXPECT_EQ(small ? Concat({{0xFF, 0xFF}}) : Concat({{0x00, 0x00}}),
              Bytes(disk.GetBootSector(), 19, 2));
    EXPECT_EQ(small ? Concat({{0, 0, 0, 0}}) : Concat({{0x00, 0x00, 0x01, 0x00}}),
              Bytes(disk.GetBootSector(), 32, 4));
  }
}

TEST(CKtSDisk, PartitionEntry) {
  struct EntryCase {
    uint32_t deviceBlocks;
    uint32_t start;
    uint32_t partitionBlocks;
    uint32_t tableSlot;
    std::vector<uint8_t> entry;
  };
  // An entry is the boot flag, the first sector as head, sector, cylinder, the type, the last
  // sector in the same form, then start and size in 32 bits. The cylinder's two high bits share
  // the sector byte: cylinder 992 is 0x3E0, so sector 16 becomes 0xC0 + 0x10 = 0xD0, followed by
  // 0xE0.
  const EntryCase cases[] = {
      // 998 x 194 x 40: sector 257 is (0, 6, 17), sector 7,700,256 is (992, 58, 16).
      {7744512,
       256,
       7700000,
       0,
       {0x80, 0x06, 0x11, 0x00, 0x0B, 0x3A, 0xD0, 0xE0, 0x00, 0x01, 0, 0, 0x20, 0x7E, 0x75, 0x00}},
      // Past 1024 x 255 x 63 the end converts to (1022, 254, 63).
      {31116288,
       256,
       31000000,
       2,
       {0x80, 0x04, 0x05, 0x00, 0x0B, 0xFE, 0xFF, 0xFE, 0x00, 0x01, 0, 0, 0xC0, 0x05, 0xD9, 0x01}},
      // FAT12 on 1 x 256 x 32: (0, 3, 5) to (0, 253, 4); FAT16 on 2 x 256 x 40: (0, 6, 17) to
      // (1, 250, 16).
      {8192,
       100,
       8000,
       3,
       {0x80, 0x03, 0x05, 0x00, 0x01, 0xFD, 0x04, 0x00, 0x64, 0, 0, 0, 0x40, 0x1F, 0, 0}},
      {20480,
       256,
       20000,
       1,
       {0x80, 0x06, 0x11, 0x00, 0x06, 0xFA, 0x10, 0x01, 0x00, 0x01, 0, 0, 0x20, 0x4E, 0, 0}},
  };
  for (const EntryCase& c : cases) {
    const CKtSDisk disk(c.deviceBlocks, c.partitionBlocks, c.start, 512, false, c.tableSlot);
    ASSERT_EQ(0, disk.GetErrorCode());
    // The table begins at byte 446 with 16 bytes per slot, so slot 3 covers 494 to 509 and ends
    // just before the signature. The whole-sector comparison also requires the other slots to stay
    // zero.
    const uint32_t at = 446 + 16 * c.tableSlot;
    std::vector<uint8_t> expected = WithSignature(Image({}));
    std::copy(c.entry.begin(), c.entry.end(), expected.begin() + at);
    EXPECT_EQ(expected, Bytes(disk.GetPartitionSector())) << "device blocks " << c.deviceBlocks;
  }
}

TEST(CKtSDisk, ZeroBlockDeviceHasNoGeometry) {
  RecordingSink output;
  // The sink is passed to the constructor because the message is printed while the object is
  // built. The constructor returns normally, and the boot sector stays a zeroed 512-byte buffer.
  const CKtSDisk disk(0, 0, 0, 512, false, 0, output);
  EXPECT_EQ("ERROR - bad CHS solution\r\n", output.warnings);
  EXPECT_EQ(output.warnings, output.text);
  EXPECT_EQ(kt::kBadChsSolution, disk.GetErrorCode());
  EXPECT_EQ(Image({}), Bytes(disk.GetBootSector()));
}

TEST(CKtSDisk, PartitionsWithoutUsableLayoutAreRefused) {
  struct RefusedCase {
    const char* what;
    uint32_t deviceBlocks;
    uint32_t partitionBlocks;
    uint32_t bytesPerBlock;
    bool forceFat16;
    uint32_t tableSlot;
  };
  // Several rows would break the arithmetic if they were let through: 32 blocks are fewer than the
  // 33 for the reserved sector and root directory, a block size of 0 cannot be divided by, and
  // slot 4 would start at byte 510, on top of the signature.
  const RefusedCase cases[] = {
      {"FAT16 of 8,400 blocks", 20480, 8400, 512, false, 0},
      {"forced FAT16 above 4,194,304 blocks", 8388608, 4194305, 512, true, 0},
      {"FAT32 of 66,600 blocks", 200000, 66600, 512, false, 0},
      {"FAT12 below reserved sector and root directory", 8192, 32, 512, false, 0},
      {"FAT12 whose FATs pass the end", 8192, 34, 512, false, 0},
      {"FAT12 of 0 blocks", 8192, 0, 512, false, 0},
      {"block size 0", 8192, 8000, 0, false, 0},
      {"table slot past the table", 8192, 8000, 512, false, 4},
  };
  for (const RefusedCase& c : cases) {
    RecordingSink output;
    const CKtSDisk disk(c.deviceBlocks, c.partitionBlocks, 64, c.bytesPerBlock, c.forceFat16,
                        c.tableSlot, output);
    // These refusals print nothing, unlike the missing geometry of a 0-block device, so the error
    // code is the caller's sole sign of them.
    EXPECT_TRUE(output.Empty()) << c.what;
    EXPECT_EQ(kt::kInvalidFileSystemRequest, disk.GetErrorCode()) << c.what;
  }
  // The smallest FAT12 layouts that fit: the reserved sector, two FATs and the root directory.
  EXPECT_EQ(0, CKtSDisk(8192, 33, 64, 512, false, 0).GetErrorCode());
  // With 35 blocks the layout fits exactly: 1 reserved sector, two FATs of 1 and 32 root sectors.
  // At 34 the second FAT pushes the end one past the partition, which is why that size is refused
  // between two accepted ones.
  EXPECT_EQ(0, CKtSDisk(8192, 35, 64, 512, false, 0).GetErrorCode());
}

}  // namespace
