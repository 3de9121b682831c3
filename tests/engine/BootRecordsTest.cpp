/*
 * Compares the boot records built for a card, byte for byte, with blocks worked out by hand.
 * Numbers are stored as 32-bit little-endian words, and both config blocks are 56 bytes long with
 * two copy entries. The matchers compare the length too, so a missing or extra byte fails.
 */
#include "BootRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(BootRecords, LdtRecordOfTheWorkedExample) {
  // "KORB", 1, 2,092,804 (0x001FEF04), 0
  EXPECT_THAT(boot_records::MakeLdtRecord(2092804),
              ElementsAre('K', 'O', 'R', 'B', 1, 0, 0, 0, 0x04, 0xEF, 0x1F, 0x00, 0, 0, 0, 0));
}

TEST(BootRecords, SingleCopyConfigBlockOfTheWorkedExample) {
  // Data start 2,092,804, 586 (0x24A) blocks, tags 1 and 2, the same block in both copies.
  const uint8_t expected[] = {
      0x33, 0x22, 0x11, 0x00, 1, 0, 0, 0, 2, 0, 0, 0, 2,    0,    0,    0,  // header
      0,    0,    0,    0,    0, 0, 0, 0, 1, 0, 0, 0, 0x04, 0xEF, 0x1F, 0x00,
      0x4A, 0x02, 0,    0,  // copy 1
      0,    0,    0,    0,    0, 0, 0, 0, 2, 0, 0, 0, 0x04, 0xEF, 0x1F, 0x00,
      0x4A, 0x02, 0,    0,  // copy 2
  };
  EXPECT_THAT(boot_records::MakeSingleConfigBlock(2092804, 586), ElementsAreArray(expected));
}

// The second copy starts where the first ends: 2,092,801 + 586 = 2,093,387. The single-copy block
// repeats one start under two tags instead.
TEST(BootRecords, RedundantConfigBlockPutsTheSecondCopyBehindTheFirst) {
  // Copies of 586 blocks from 2,092,801 (0x001FEF01) and 2,093,387 (0x001FF14B).
  const uint8_t expected[] = {
      0x33, 0x22, 0x11, 0x00, 0x50, 0, 0, 0, 0x60, 0,    0,    0,    2,    0,    0, 0, 0, 0, 0, 0,
      0,    0,    0,    0,    0x50, 0, 0, 0, 0x01, 0xEF, 0x1F, 0x00, 0x4A, 0x02, 0, 0, 0, 0, 0, 0,
      0,    0,    0,    0,    0x60, 0, 0, 0, 0x4B, 0xF1, 0x1F, 0x00, 0x4A, 0x02, 0, 0,
  };
  EXPECT_THAT(boot_records::MakeRedundantConfigBlock(2092801, 586), ElementsAreArray(expected));
}

}  // namespace
