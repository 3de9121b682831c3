// The firmware region's arithmetic the front end asks for before the run: the extra blocks of
// -x and the room for a first FAT partition of -p.
#include <gtest/gtest.h>

#include <stdexcept>

#include "EngineMessages.h"
#include "FirmwareRegion.h"

namespace {

TEST(FirmwareRegion, ExtraBlocks) {
  struct Case {
    TargetKind target;
    int32_t extraKilobytes;
    uint32_t blockSize;
    uint64_t firmwareBytes;
    uint32_t extraBlocks;
  };
  const Case cases[] = {
      // Firmware, two blocks and the extra space end together on a 1 MiB boundary.
      {TargetBoth, -1, 512, 1000, 2045},
      {TargetBoth, -1, 512, 300000, 1461},
      {TargetBoth, -1, 512, 1047552, 0},  // already on the boundary
      {TargetBoth, -1, 512, 1047553, 2048},
      {TargetBoth, -1, 4096, 1000, 254},
      {TargetBoth, -1, 512, 0x80000000ull - 1, 2047},  // the largest firmware: 64-bit sums
      {TargetJq1, -1, 512, 300000, 1461},
      {TargetJq2, -1, 512, 300000, 1461},
      {TargetBoth, 16, 512, 1000, 32},
      {TargetBoth, 0, 512, 1000, 0},
      {TargetBoth, 1, 4096, 1000, 1},  // rounded up to whole blocks
      {TargetBoth, 2097151, 512, 1000, 4194302},
      // The firmware region at fixed blocks takes none.
      {TargetKestal, 16, 512, 1000, 0},
      {TargetLoram, -1, 512, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " -x " << c.extraKilobytes << " " << c.blockSize
                                    << " " << c.firmwareBytes);
    EXPECT_EQ(c.extraBlocks, firmware_region::ExtraBlocks(c.target, c.blockSize, c.firmwareBytes,
                                                          c.extraKilobytes));
  }
}

TEST(FirmwareRegion, FirstPartitionMustBeSmallerThanTheCardBehindTheFirmware) {
  struct Case {
    uint32_t blockCount;
    uint64_t firmwareBlocks;
    int64_t firstPartitionMiB;
    bool refused;
  };
  const Case cases[] = {
      {0x8000, 0, 0, false},           {0x8000, 0, 15, false},
      {0x8000, 0, 16, true},      // exactly the card
      {0x8000, 2048, 15, true},   // 15 MiB left behind the firmware
      {0x8000, 2047, 15, false},  // one block more than 15 MiB left
      {0x8000, 0, -1, true},      // a negative size is a huge one
      {0xFFFFFFFF, 0, 2097151, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.blockCount << " " << c.firmwareBlocks << " " << c.firstPartitionMiB);
    if (c.refused) {
      try {
        firmware_region::CheckFirstPartition(c.blockCount, 512, c.firmwareBlocks,
                                             c.firstPartitionMiB);
        ADD_FAILURE() << "accepted";
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(engine_text::kFirstPartitionTooLarge, error.what());
      }
    } else {
      EXPECT_NO_THROW(firmware_region::CheckFirstPartition(c.blockCount, 512, c.firmwareBlocks,
                                                           c.firstPartitionMiB));
    }
  }
}

}  // namespace
