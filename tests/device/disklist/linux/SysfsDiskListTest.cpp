// The disks -list shows and how a card is told from a fixed disk, on a small sysfs tree shaped
// as the kernel's: a USB card reader with a card and one without, an SD card in the machine's
// own reader, an eMMC with its boot areas, an NVMe, a SATA and two virtio disks, a loop device over
// a file and an idle one, ram disks, zram and a CD drive.
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "FakeSysfsTree.h"
#include "KtSysfsDiskList.h"
#include "TempDir.h"

namespace {

constexpr char kUsbPort[] = "pci0000:00/0000:00:14.0/usb2";
constexpr char kUsbReader[] = "pci0000:00/0000:00:14.0/usb2/2-1";
constexpr char kUsbReaderLun0[] =
    "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0";
constexpr char kUsbReaderLun1[] =
    "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:1";
constexpr char kSdSlot[] = "pci0000:00/0000:00:1c.0/0000:02:00.0/mmc_host/mmc0/mmc0:aaaa";
constexpr char kEmmc[] = "platform/soc/mmc_host/mmc1/mmc1:0001";
constexpr char kNvme[] = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0";
constexpr char kThunderboltNvme[] = "pci0000:00/0000:00:07.0/0000:70:00.0/nvme/nvme1";
constexpr char kSata[] = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
constexpr char kCdDrive[] = "pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0";
constexpr char kVirtio[] = "pci0000:00/0000:00:04.0/virtio2";
constexpr char kVirtioNoSerial[] = "pci0000:00/0000:00:05.0/virtio3";

// The unit serial number page as the kernel keeps it: page 0x80, the length, the number.
std::string UnitSerialPage(const std::string& serial) {
  return std::string{'\0', '\x80', '\0', static_cast<char>(serial.size())} + serial;
}

class SysfsDiskList : public testing::Test {
 protected:
  SysfsDiskList() : tree(dir.Path()) {
    tree.Device("pci0000:00", "");
    tree.Device("pci0000:00/0000:00:14.0", "pci", {{"removable", "fixed\n"}});
    tree.Device(kUsbPort, "usb", {{"idVendor", "1d6b\n"}, {"serial", "0000:00:14.0\n"}});
    tree.Device(kUsbReader, "usb",
                {{"idVendor", "0bda\n"}, {"serial", "000000000819\n"}, {"removable", "unknown\n"}});
    tree.Device(std::string(kUsbReader) + "/2-1:1.0", "usb");
    tree.Device(std::string(kUsbReader) + "/2-1:1.0/host6", "scsi");
    tree.Device(std::string(kUsbReader) + "/2-1:1.0/host6/target6:0:0", "scsi");
    for (const char* lun : {kUsbReaderLun0, kUsbReaderLun1}) {
      tree.Device(lun, "scsi",
                  {{"vendor", "Generic \n"}, {"model", "STORAGE DEVICE  \n"}, {"type", "0\n"}});
    }
    tree.Disk(kUsbReaderLun0, "sdb", "8:16", {{"size", "31116288\n"}, {"removable", "1\n"}});
    tree.Partition(kUsbReaderLun0, "sdb", "sdb2", "8:18", 2, 1000);
    tree.Partition(kUsbReaderLun0, "sdb", "sdb1", "8:17", 1, 2048);
    tree.Disk(kUsbReaderLun1, "sdc", "8:32", {{"size", "0\n"}, {"removable", "1\n"}});

    tree.Device("pci0000:00/0000:00:1c.0/0000:02:00.0", "pci", {{"removable", "fixed\n"}});
    tree.Device("pci0000:00/0000:00:1c.0/0000:02:00.0/mmc_host/mmc0", "mmc_host");
    tree.Device(kSdSlot, "mmc",
                {{"type", "SD\n"}, {"name", "SL16G\n"}, {"serial", "0x1234abcd\n"}});
    tree.Disk(kSdSlot, "mmcblk0", "179:0", {{"size", "31116288\n"}});
    tree.Partition(kSdSlot, "mmcblk0", "mmcblk0p1", "179:1", 1, 8192);

    tree.Device(kEmmc, "mmc", {{"type", "MMC\n"}, {"name", "DG4016\n"}});
    tree.Disk(kEmmc, "mmcblk1", "179:8", {{"size", "30535680\n"}});
    tree.Disk(kEmmc, "mmcblk1boot0", "179:16", {{"size", "8192\n"}});
    tree.Disk(kEmmc, "mmcblk1boot1", "179:24", {{"size", "8192\n"}});

    tree.Device("pci0000:00/0000:00:1d.0/0000:3d:00.0", "pci", {{"removable", "fixed\n"}});
    tree.Device(
        kNvme, "nvme",
        {{"model", "Samsung SSD 970 EVO 500GB               \n"}, {"serial", "S466NX0K\n"}});
    tree.Disk(kNvme, "nvme0n1", "259:0",
              {{"size", "976773168\n"}, {"queue/logical_block_size", "512\n"}});
    // A disk in a Thunderbolt enclosure: its PCI port is one the kernel marks removable.
    tree.Device("pci0000:00/0000:00:07.0/0000:70:00.0", "pci", {{"removable", "removable\n"}});
    tree.Device(kThunderboltNvme, "nvme", {{"model", "Enclosure\n"}});
    tree.Disk(kThunderboltNvme, "nvme1n1", "259:4", {{"size", "1000\n"}});

    tree.Device("pci0000:00/0000:00:17.0", "pci");
    tree.Device("pci0000:00/0000:00:17.0/ata1", "");
    tree.Device("pci0000:00/0000:00:17.0/ata1/host0", "scsi");
    tree.Device("pci0000:00/0000:00:17.0/ata1/host0/target0:0:0", "scsi");
    tree.Device(kSata, "scsi",
                {{"vendor", "ATA     \n"},
                 {"model", "Samsung SSD 860 \n"},
                 {"type", "0\n"},
                 {"vpd_pg80", UnitSerialPage("S3Z9NB0K123456")}});
    tree.Disk(kSata, "sda", "8:0",
              {{"size", "1953525168\n"}, {"queue/logical_block_size", "512\n"}});
    tree.Device(kCdDrive, "scsi", {{"vendor", "HL-DT-ST\n"}, {"type", "5\n"}});
    tree.Disk(kCdDrive, "sr0", "11:0", {{"size", "2097152\n"}, {"removable", "1\n"}});

    // virtio-blk disks keep the serial number they were given on the disk itself; one given
    // none shows an empty attribute.
    tree.Device("pci0000:00/0000:00:04.0", "pci");
    tree.Device(kVirtio, "virtio");
    tree.Disk(kVirtio, "vda", "252:0", {{"size", "2097152\n"}, {"serial", "vm-disk-7\n"}});
    tree.Device("pci0000:00/0000:00:05.0", "pci");
    tree.Device(kVirtioNoSerial, "virtio");
    tree.Disk(kVirtioNoSerial, "vdb", "252:16", {{"size", "2097152\n"}, {"serial", "\n"}});

    tree.Disk("virtual", "loop0", "7:0",
              {{"size", "131072\n"}, {"loop/backing_file", "/home/me/card image.img\n"}});
    tree.Partition("virtual", "loop0", "loop0p1", "259:8", 1, 65536);
    tree.Disk("virtual", "loop1", "7:1", {{"size", "0\n"}});
    tree.Disk("virtual", "ram0", "1:0", {{"size", "8192\n"}});
    tree.Disk("virtual", "zram0", "253:0", {{"size", "131072\n"}});
    tree.Disk("virtual", "dm-0", "254:0", {{"size", "131072\n"}});
  }

  std::optional<KtListedDisk> Listed(const std::string& path) const {
    for (KtListedDisk& disk : KtSysfsDiskList(tree.Root()).List()) {
      if (disk.path == path) {
        return disk;
      }
    }
    return std::nullopt;
  }

  TempDir dir;
  FakeSysfsTree tree;
};

TEST_F(SysfsDiskList, ListsWholeDisksOnlyAndNoRamDisksCdDrivesOrBootAreas) {
  std::vector<std::string> paths;
  for (const KtListedDisk& disk : KtSysfsDiskList(tree.Root()).List()) {
    paths.push_back(disk.path);
  }
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ((std::vector<std::string>{"/dev/loop0", "/dev/mmcblk0", "/dev/mmcblk1", "/dev/nvme0n1",
                                      "/dev/nvme1n1", "/dev/sda", "/dev/sdb", "/dev/sdc",
                                      "/dev/vda", "/dev/vdb"}),
            paths);
}

// What each disk is: how it is attached, whether it is a card, who made it.
TEST_F(SysfsDiskList, TellsCardsFromFixedDisks) {
  using Text = std::optional<std::string>;
  const struct {
    const char* path;
    const char* transport;
    bool removable, hotplug, memoryCard, imageBacked, cardLike;
    Text vendor, model, serial;
  } cases[] = {
      {"/dev/sdb", "usb", true, true, false, false, true, "Generic", "STORAGE DEVICE",
       "000000000819"},
      {"/dev/sdc", "usb", true, true, false, false, true, "Generic", "STORAGE DEVICE",
       "000000000819"},
      {"/dev/mmcblk0", "mmc", false, false, true, false, true, {}, "SL16G", "0x1234abcd"},
      {"/dev/mmcblk1", "mmc", false, false, true, false, true, {}, "DG4016", {}},
      {"/dev/nvme0n1",
       "nvme",
       false,
       false,
       false,
       false,
       false,
       {},
       "Samsung SSD 970 EVO 500GB",
       "S466NX0K"},
      {"/dev/nvme1n1", "nvme", false, true, false, false, true, {}, "Enclosure", {}},
      {"/dev/sda", "ata", false, false, false, false, false, "ATA", "Samsung SSD 860",
       "S3Z9NB0K123456"},
      {"/dev/vda", "virtio", false, false, false, false, false, {}, {}, "vm-disk-7"},
      {"/dev/vdb", "virtio", false, false, false, false, false, {}, {}, {}},
      {"/dev/loop0", "loop", false, false, false, true, true, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<KtListedDisk> disk = Listed(c.path);
    ASSERT_TRUE(disk.has_value());
    EXPECT_EQ(c.transport, disk->traits.transport);
    EXPECT_EQ(c.removable, disk->traits.removable);
    EXPECT_EQ(c.hotplug, disk->traits.hotplug);
    EXPECT_EQ(c.memoryCard, disk->traits.memoryCard);
    EXPECT_EQ(c.imageBacked, disk->traits.imageBacked);
    EXPECT_EQ(c.cardLike, disk->traits.IsCardLike());
    EXPECT_EQ(c.vendor, disk->vendor);
    EXPECT_EQ(c.model, disk->model);
    EXPECT_EQ(c.serial, disk->serial);
  }
}

TEST_F(SysfsDiskList, SizesPartitionsAndTheBackingFile) {
  const std::optional<KtListedDisk> card = Listed("/dev/sdb");
  ASSERT_TRUE(card.has_value());
  EXPECT_TRUE(card->medium);
  EXPECT_EQ(31116288ull * 512, card->bytes);
  EXPECT_EQ(makedev(8, 16), card->deviceNumber);
  ASSERT_EQ(2u, card->partitions.size());  // by number, whatever order the folder lists them in
  EXPECT_EQ("/dev/sdb1", card->partitions[0].path);
  EXPECT_EQ(2048u * 512, card->partitions[0].bytes);
  EXPECT_EQ("/dev/sdb2", card->partitions[1].path);

  const std::optional<KtListedDisk> emptySlot = Listed("/dev/sdc");
  ASSERT_TRUE(emptySlot.has_value());
  EXPECT_FALSE(emptySlot->medium);
  EXPECT_EQ(0u, emptySlot->bytes);

  const std::optional<KtListedDisk> loop = Listed("/dev/loop0");
  ASSERT_TRUE(loop.has_value());
  EXPECT_EQ(std::optional<std::string>("/home/me/card image.img"), loop->backingFile);
  ASSERT_EQ(1u, loop->partitions.size());
  EXPECT_EQ("/dev/loop0p1", loop->partitions[0].path);
  EXPECT_EQ(std::nullopt, Listed("/dev/sdb")->backingFile);
  EXPECT_EQ(512u, Listed("/dev/sda")->blockSize);
}

// A run names any block device; what its disk is decides, listed or not. A zram device is a
// fixed disk; a partition is described through its disk by the storage system, not here.
TEST_F(SysfsDiskList, DescribesTheDiskOfADeviceNumber) {
  const KtSysfsDiskList sysfs(tree.Root());
  KtListedDisk disk;
  ASSERT_TRUE(sysfs.Describe(makedev(253, 0), disk));
  EXPECT_EQ("/dev/zram0", disk.path);
  EXPECT_FALSE(disk.traits.IsCardLike());
  ASSERT_TRUE(sysfs.Describe(makedev(179, 0), disk));
  EXPECT_TRUE(disk.traits.memoryCard);
  EXPECT_FALSE(sysfs.Describe(makedev(8, 17), disk));   // a partition
  EXPECT_FALSE(sysfs.Describe(makedev(8, 240), disk));  // no such device
}

// The machine's own sysfs: whatever it holds, nothing listed is a partition, a ram disk or an
// idle loop device.
TEST(SysfsDiskListOfThisMachine, ListsNoPartitionsOrRamDisks) {
  for (const KtListedDisk& disk : KtSysfsDiskList().List()) {
    SCOPED_TRACE(disk.path);
    EXPECT_EQ(std::string::npos, disk.path.find("ram"));
    if (disk.traits.transport == "loop") {
      EXPECT_TRUE(disk.backingFile.has_value());
    }
    EXPECT_NE(0u, disk.deviceNumber);
  }
}

}  // namespace
