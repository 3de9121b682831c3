/*
 * Checks the in-memory card that other device tests rely on: its storage, bounds, counters and
 * injected faults. Patterns are written, read back and compared with GetBlocks, which shows the
 * stored bytes without counting as a read or picking up injected corruption. A refused request
 * must raise the device's code, -37 for a write and -36 for a read, and leave the card as it was.
 */
#include "BytePattern.h"
#include "MemoryBlockDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CodeOf.h"
#include "kt_error.h"

namespace {

TEST(MemoryBlockDevice, UnwrittenBlocksReadAsZeroAndWritesRoundTripAcrossPieces) {
  MemoryBlockDevice card(512, 8192);  // 4 MiB
  std::vector<uint8_t> buffer(4 * 512, 0xEE);
  card.ReadBlocks(100, 4, buffer.data());
  EXPECT_EQ(std::vector<uint8_t>(4 * 512, 0), buffer);

  // A write that straddles the 1 MiB piece boundary (block 2048).
  const std::vector<uint8_t> data = BytePattern(10 * 512, 3);
  // Five blocks, 2043 to 2047, lie before the boundary and five, 2048 to 2052, after it.
  card.WriteBlocks(2043, 10, data.data());
  std::vector<uint8_t> back(data.size());
  card.ReadBlocks(2043, 10, back.data());
  EXPECT_EQ(data, back);
  EXPECT_EQ(data, card.GetBlocks(2043, 10));

  const auto& c = card.GetCounters();
  EXPECT_EQ(2u, c.readCalls);
  EXPECT_EQ(1u, c.writeCalls);
  EXPECT_EQ(14u, c.blocksRead);
  EXPECT_EQ(10u, c.blocksWritten);
  ASSERT_EQ(1u, card.GetWriteLog().size());
  EXPECT_EQ(2043u, card.GetWriteLog()[0].first);
  EXPECT_EQ(10u, card.GetWriteLog()[0].count);
}

TEST(MemoryBlockDevice, RefusesRequestsBeyondTheCardAndMovesNothing) {
  MemoryBlockDevice card(512, 16);
  const std::vector<uint8_t> data = BytePattern(2 * 512, 1);
  std::vector<uint8_t> buffer(2 * 512, 0xAB);
  // Block 15 exists, yet the first case must not write it, because a request is refused whole. The
  // last case would slip past a 32-bit sum: 0xFFFFFFFF + 2 wraps to 1, which looks like an end
  // inside the card.
  struct Case {
    uint32_t first;
    uint32_t count;
  } cases[] = {{15, 2}, {16, 1}, {0xFFFFFFFFu, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(-37, CodeOf([&] { card.WriteBlocks(c.first, c.count, data.data()); }));
    EXPECT_EQ(-36, CodeOf([&] { card.ReadBlocks(c.first, c.count, buffer.data()); }));
  }
  EXPECT_FALSE(card.IsBlockNonZero(15));
  EXPECT_EQ(std::vector<uint8_t>(2 * 512, 0xAB), buffer);
  EXPECT_EQ(0u, card.GetCounters().blocksWritten);
  // The last block and a request of no blocks at the end are fine.
  card.WriteBlocks(15, 1, data.data());
  card.WriteBlocks(16, 0, data.data());
  EXPECT_TRUE(card.IsBlockNonZero(15));
}

TEST(MemoryBlockDevice, InjectedFailuresRaiseTheDeviceErrorAndMoveNothing) {
  const std::vector<uint8_t> data = BytePattern(512, 9);
  std::vector<uint8_t> buffer(512);
  MemoryBlockDevice card(512, 64);
  // This fault counts write calls and strikes once. The two below strike a request that covers the
  // named block, so writing 39 and 40 together fails while 39 alone passes.
  card.FailWriteCall(2);
  card.FailReadAtBlock(5);
  card.FailWriteAtBlock(40);
  card.WriteBlocks(1, 1, data.data());
  EXPECT_EQ(-37, CodeOf([&] { card.WriteBlocks(2, 1, data.data()); }));
  EXPECT_FALSE(card.IsBlockNonZero(2));
  card.WriteBlocks(3, 1, data.data());  // the third call goes through
  EXPECT_EQ(-36, CodeOf([&] { card.ReadBlocks(4, 2, buffer.data()); }));
  const std::vector<uint8_t> two = BytePattern(2 * 512, 1);
  EXPECT_EQ(-37, CodeOf([&] { card.WriteBlocks(39, 2, two.data()); }));
  EXPECT_FALSE(card.IsBlockNonZero(39));
  card.WriteBlocks(39, 1, two.data());
  card.ClearFaults();
  card.WriteBlocks(40, 1, data.data());
  card.ReadBlocks(4, 2, BytePattern(2 * 512, 0).data());
  card.Close();
  // A closed card answers with a code of its own, not with the read error.
  EXPECT_EQ(-24, CodeOf([&] { card.ReadBlocks(0, 1, buffer.data()); }));
}

TEST(MemoryBlockDevice, CorruptedReadsLeaveTheCardIntact) {
  MemoryBlockDevice card(512, 64);
  const std::vector<uint8_t> data = BytePattern(4 * 512, 5);
  card.WriteBlocks(10, 4, data.data());
  // The offset counts from the start of the second read, at block 10, so 700 is byte 188 of block
  // 11. Byte 3 of block 12 lands at offset 1027 of the same read.
  card.CorruptReadCall(2, 700);
  card.CorruptBlockOnRead(12, 3);
  std::vector<uint8_t> back(4 * 512);
  card.ReadBlocks(10, 1, back.data());  // call 1: untouched
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 512, data.begin()));
  card.ReadBlocks(10, 4, back.data());  // call 2: byte 700, and byte 3 of block 12
  std::vector<uint8_t> expected = data;
  expected[700] = static_cast<uint8_t>(~expected[700]);
  expected[2 * 512 + 3] = static_cast<uint8_t>(~expected[2 * 512 + 3]);
  EXPECT_EQ(expected, back);
  EXPECT_EQ(data, card.GetBlocks(10, 4));
}

}  // namespace
