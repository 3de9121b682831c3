#include "ListFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ListFormat, SizesInReadableUnits) {
  struct Case {
    uint64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.0 KiB"},
      {64ull << 20, "64.0 MiB"},
      {15'931'539'456ull, "14.8 GiB"},
      {(1ull << 60) * 15, "15.0 EiB"},  // the largest unit stays, however large
      {~0ull, "16.0 EiB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, list_format::ReadableSize(c.bytes)) << c.bytes;
  }
}

// Each disk stays one line, whatever its maker or file names hold; an empty slot shows no
// size, a disk a run would refuse says why.
TEST(ListFormat, OneLinePerDiskWithItsGroups) {
  ListEntry card;
  card.disk.path = "/dev/sdb";
  card.disk.medium = true;
  card.disk.bytes = 64ull << 20;
  card.disk.traits.transport = "usb";
  card.disk.traits.removable = true;
  card.disk.vendor = "Gen\nric";
  card.disk.model = "SD\tReader";
  card.disk.serial = "0001";
  card.disk.partitions = {{"/dev/sdb1", 1 << 20, {"/media/card"}}};
  card.firmwarePartition = true;

  ListEntry empty;
  empty.disk.path = "/dev/sdc";
  empty.disk.traits.transport = "";
  empty.disk.refusal = "a fixed disk\x1b[2J";

  EXPECT_EQ(
      "/dev/sdb: 64.0 MiB (67108864 bytes); usb, removable; Gen?ric SD?Reader, serial 0001; "
      "firmware partition; partitions /dev/sdb1 on /media/card\n"
      "/dev/sdc: no card; unknown bus; refused: a fixed disk?[2J\n",
      list_format::Lines({card, empty}));
  EXPECT_EQ("no disks found\n", list_format::Lines({}));
}

}  // namespace
