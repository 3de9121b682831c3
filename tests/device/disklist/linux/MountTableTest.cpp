/*
 * Checks that parsing mount table text yields device number, source and decoded mount point for
 * each well-formed line.
 */
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include "KtMountTable.h"

namespace {

TEST(MountTable, ParsesDevicesSourcesAndEscapedMountPoints) {
  // The lines carry one, two and no optional fields before the lone dash, so the source has no
  // fixed column.
  const std::string text =
      "22 1 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
      "36 22 7:1 / /mnt/my\\040card rw,relatime shared:1 master:2 - ext4 /dev/loop0p1 rw\n"
      "garbage\n"
      "37 22 179:2 /sub /media/x rw - vfat /dev/mmcblk0p2 rw,fmask=0022\n";
  const auto mounts = KtMountTable::Parse(text);
  // Four lines give three mounts, as the garbage one is skipped.
  ASSERT_EQ(3u, mounts.size());
  EXPECT_EQ(makedev(0, 21), mounts[0].device);
  EXPECT_EQ("proc", mounts[0].source);
  EXPECT_EQ(makedev(7, 1), mounts[1].device);
  EXPECT_EQ("/dev/loop0p1", mounts[1].source);
  EXPECT_EQ("/mnt/my card", mounts[1].mountPoint);
  EXPECT_EQ(makedev(179, 2), mounts[2].device);
  EXPECT_EQ("/media/x", mounts[2].mountPoint);
}

}  // namespace
