// The list of disks a card could be, from what a storage system tells (a fake one): each disk
// with the system's uses of it and the line a run that writes would refuse it with, cards
// first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeStorageSystem.h"
#include "KtCardOpener.h"
#include "KtDiskList.h"

namespace {

const KtDiskTraits kCardReader{"usb", true, true, false, false};
const KtDiskTraits kFixedDisk{"ata", false, false, false, false};

KtListedDisk Disk(const std::string& path, uint64_t number, const KtDiskTraits& traits,
                  std::vector<std::string> partitions = {}) {
  KtListedDisk disk;
  disk.path = path;
  disk.deviceNumber = number;
  disk.medium = true;
  disk.bytes = 1 << 20;
  disk.traits = traits;
  for (const std::string& partition : partitions) {
    disk.partitions.push_back({partition, 1 << 19, {}});
  }
  return disk;
}

TEST(DiskList, CardsComeFirstAndTheOthersSayWhyTheyAreRefused) {
  const std::vector<KtDiskUse> uses = {
      {1, KtDiskUse::Kind::kMount, "/dev/sda2", "/", true},
      {1, KtDiskUse::Kind::kMount, "/dev/sda1", "/boot/efi", true},
      {3, KtDiskUse::Kind::kMount, "/dev/sdc1", "/media/me/BOOT", false},
      {3, KtDiskUse::Kind::kMount, "/dev/sdc1", "/mnt/again", false},
      {4, KtDiskUse::Kind::kMount, "/dev/mapper/data", "/data", false},
  };
  const std::vector<KtListedDisk> listed = KtDiskList::Complete(
      {Disk("/dev/sda", 1, kFixedDisk, {"/dev/sda1", "/dev/sda2"}),
       Disk("/dev/sdaa", 2, kCardReader),
       Disk("/dev/sdc", 3, kCardReader, {"/dev/sdc1", "/dev/sdc2"}),
       Disk("/dev/sdb", 4, kFixedDisk), Disk("/dev/loop10", 5, {"loop", false, false, false, true}),
       Disk("/dev/loop2", 6, {"loop", false, false, false, true})},
      uses);

  std::vector<std::string> order;
  for (const KtListedDisk& disk : listed) {
    order.push_back(disk.path);
  }
  EXPECT_EQ((std::vector<std::string>{"/dev/loop2", "/dev/loop10", "/dev/sdc", "/dev/sdaa",
                                      "/dev/sda", "/dev/sdb"}),
            order);

  const KtListedDisk& card = listed[2];
  EXPECT_EQ("", card.refusal);
  EXPECT_FALSE(card.systemUse);
  EXPECT_EQ((std::vector<std::string>{"/media/me/BOOT", "/mnt/again"}),
            card.partitions[0].mountPoints);
  EXPECT_TRUE(card.partitions[1].mountPoints.empty());

  const KtListedDisk& system = listed[4];
  EXPECT_TRUE(system.systemUse);
  EXPECT_EQ("/dev/sda holds the running system's / (/dev/sda2): it is not a card", system.refusal);
  EXPECT_EQ((std::vector<std::string>{"/boot/efi", "/"}), system.MountPoints());

  const KtListedDisk& fixed = listed[5];
  EXPECT_FALSE(fixed.systemUse);
  EXPECT_EQ(
      "/dev/sdb is a fixed disk (ata), not a card: give -allow-fixed to prepare it all the same",
      fixed.refusal);
  ASSERT_EQ(1u, fixed.otherMounts.size());  // a file system on a device stacked on the disk
  EXPECT_EQ("/data", fixed.otherMounts[0].place);
  EXPECT_EQ((std::vector<std::string>{"/data"}), fixed.MountPoints());
}

// A system disk whose partitions the platform did not list still names the use it refuses
// for; a card reader that holds the system's swap is the system's too.
TEST(DiskList, TheSystemDiskWinsOverEveryOtherReason) {
  const std::vector<KtListedDisk> listed =
      KtDiskList::Complete({Disk("/dev/sdb", 7, kCardReader)},
                           {{7, KtDiskUse::Kind::kSwap, "/dev/sdb2", "/dev/sdb2", true}});
  EXPECT_EQ("/dev/sdb holds the running system's swap area /dev/sdb2: it is not a card",
            listed.at(0).refusal);
  EXPECT_TRUE(listed.at(0).MountPoints().empty());
}

TEST(DiskList, NamesInTheKernelsOrder) {
  const struct {
    const char* a;
    const char* b;
  } ordered[] = {
      {"/dev/sdb", "/dev/sdc"},
      {"/dev/sdz", "/dev/sdaa"},
      {"/dev/loop2", "/dev/loop10"},
      {"/dev/loop02", "/dev/loop3"},
      {"/dev/mmcblk0", "/dev/mmcblk1"},
      {"/dev/sdb", "/dev/sdb1"},
      {"/dev/loop9", "/dev/sdb"},
      {"G:", "H:"},
      {"\\\\.\\PhysicalDrive2", "\\\\.\\PhysicalDrive10"},
  };
  for (const auto& c : ordered) {
    SCOPED_TRACE(std::string(c.a) + " < " + c.b);
    EXPECT_TRUE(KtDiskList::NameBefore(c.a, c.b));
    EXPECT_FALSE(KtDiskList::NameBefore(c.b, c.a));
    EXPECT_FALSE(KtDiskList::NameBefore(c.a, c.a));
  }
}

// The card opener lists through its storage system, opening no disk.
TEST(DiskList, TheOpenerListsThroughItsStorageSystem) {
  auto state = std::make_shared<FakeStorageState>();
  state->listedDisks = {Disk("/dev/sdb", 7, kCardReader)};
  state->diskUses = {{7, KtDiskUse::Kind::kMount, "/dev/sdb1", "/boot", true}};
  KtCardOpener opener(FakeStorageSystem::Factory(state));
  const std::vector<KtListedDisk> listed = opener.ListDisks();
  ASSERT_EQ(1u, listed.size());
  EXPECT_TRUE(listed[0].systemUse);
  EXPECT_EQ((std::vector<std::string>{"ListDisks", "DiskUses"}), state->calls);
}

}  // namespace
