// Which disks the running system uses, from its mount table, its swap areas and the stacking of
// block devices that sysfs shows, on plain numbers: a root on LVM over two disks, a boot
// partition, a card mounted somewhere else, a file system with an anonymous device number, a
// swap partition and a swap file.
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KtDiskUses.h"
#include "KtSwapTable.h"

namespace {

const dev_t kSda = makedev(8, 0);
const dev_t kSda1 = makedev(8, 1);
const dev_t kSda2 = makedev(8, 2);
const dev_t kSdb = makedev(8, 16);
const dev_t kSdb1 = makedev(8, 17);
const dev_t kSdc = makedev(8, 32);
const dev_t kSdc1 = makedev(8, 33);
const dev_t kSdd = makedev(8, 48);
const dev_t kSdd2 = makedev(8, 50);
const dev_t kDm0 = makedev(253, 0);   // a logical volume over sda2 and sdb1
const dev_t kBtrfs = makedev(0, 45);  // the anonymous number a btrfs mount shows

KtDiskUses::Sources MachineSources() {
  static const std::map<dev_t, std::vector<dev_t>> under = {
      {kSda1, {kSda}}, {kSda2, {kSda}}, {kSdb1, {kSdb}},
      {kSdc1, {kSdc}}, {kSdd2, {kSdd}}, {kDm0, {kSda, kSdb}},
  };
  static const std::map<std::string, dev_t> nodes = {{"/dev/sdc1", kSdc1}, {"/dev/sdd2", kSdd2}};
  return KtDiskUses::Sources{
      [](dev_t device) {
        const auto found = under.find(device);
        return found == under.end() ? std::vector<dev_t>{} : found->second;
      },
      [](const std::string& path) {
        const auto found = nodes.find(path);
        return found == nodes.end() ? dev_t{0} : found->second;
      },
      [](const std::string& path) { return path == "/swapfile" ? kDm0 : dev_t{0}; },
  };
}

struct Expected {
  dev_t disk;
  KtDiskUse::Kind kind;
  std::string device;
  std::string place;
  bool system;
};

TEST(DiskUses, EachMountAndSwapAreaLiesOnTheDisksBeneathIt) {
  const std::vector<KtMountTable::Mount> mounts = {
      {kDm0, "/dev/mapper/vg-root", "/"},
      {makedev(0, 21), "proc", "/proc"},
      {kSda1, "/dev/sda1", "/boot"},
      {kSdc1, "/dev/sdc1", "/media/card"},
      {kBtrfs, "/dev/sdc1", "/var"},               // known by its source alone
      {makedev(0, 46), "/dev/fuse", "/mnt/fuse"},  // no block device behind it
  };
  const std::vector<std::string> swaps = {"/dev/sdd2", "/swapfile", "/gone"};
  const std::vector<KtDiskUse> uses = KtDiskUses::Collect(mounts, swaps, MachineSources());

  const std::vector<Expected> expected = {
      {kSda, KtDiskUse::Kind::kMount, "/dev/mapper/vg-root", "/", true},
      {kSdb, KtDiskUse::Kind::kMount, "/dev/mapper/vg-root", "/", true},
      {kSda, KtDiskUse::Kind::kMount, "/dev/sda1", "/boot", true},
      {kSdc, KtDiskUse::Kind::kMount, "/dev/sdc1", "/media/card", false},
      {kSdc, KtDiskUse::Kind::kMount, "/dev/sdc1", "/var", true},
      {kSdd, KtDiskUse::Kind::kSwap, "/dev/sdd2", "/dev/sdd2", true},
      {kSda, KtDiskUse::Kind::kSwap, "/swapfile", "/swapfile", true},
      {kSdb, KtDiskUse::Kind::kSwap, "/swapfile", "/swapfile", true},
  };
  ASSERT_EQ(expected.size(), uses.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].disk, uses[i].deviceNumber);
    EXPECT_EQ(expected[i].kind, uses[i].kind);
    EXPECT_EQ(expected[i].device, uses[i].device);
    EXPECT_EQ(expected[i].place, uses[i].place);
    EXPECT_EQ(expected[i].system, uses[i].system);
  }
}

TEST(DiskUses, OnlyTheSystemsOwnMountPointsMarkItsDisk) {
  for (const char* point : {"/", "/boot", "/boot/efi", "/usr", "/var"}) {
    EXPECT_TRUE(KtDiskUses::IsSystemMountPoint(point)) << point;
  }
  for (const char* point : {"/var/tmp", "/media/card", "/boot/", "/usr/local", "", "/home"}) {
    EXPECT_FALSE(KtDiskUses::IsSystemMountPoint(point)) << point;
  }
}

TEST(SwapTable, ListsTheAreasWithEscapesDecoded) {
  const std::string text =
      "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
      "/dev/sdd2                               partition\t2097148\t\t0\t\t-2\n"
      "/swap\\040file                           file\t\t1048572\t\t0\t\t-3\n";
  EXPECT_EQ((std::vector<std::string>{"/dev/sdd2", "/swap file"}), KtSwapTable::Parse(text));
  EXPECT_TRUE(KtSwapTable::Parse("Filename Type Size Used Priority\n").empty());
}

}  // namespace
