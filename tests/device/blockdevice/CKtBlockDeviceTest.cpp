/*
 * Checks how byte-array transfers on the base block device become raw block calls: writes are cut
 * into pieces of 1 MiB with progress, reads go through whole, and an array that is too small is
 * refused first. A recording device that keeps no data shows the exact pieces and pointers, while
 * the memory card shows contents, counters and the effect of injected failures. The sink is set
 * before the transfer, so a test can demand silence as well as percentages.
 */
#include "CKtBlockDevice.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "CKtDriveLetter.h"
#include "MemoryBlockDevice.h"
#include "RecordingSink.h"

namespace {

// Records the raw transfers it receives and keeps no data: lets the split of writes of any
// size be checked without holding the card.
class RecordingDevice : public CKtBlockDevice {
 public:
  using CKtBlockDevice::ReadBlocks;
  using CKtBlockDevice::WriteBlocks;

  // The data pointer takes part in the comparison, so a match shows that the piece came from the
  // right place in the caller's own array and not from a copy.
  struct Call {
    uint32_t first;
    uint32_t count;
    const uint8_t* data;
    bool operator==(const Call&) const = default;
  };

  explicit RecordingDevice(uint32_t blockSize) : CKtBlockDevice(&letter_), blockSize_(blockSize) {}

  uint32_t GetBlockSize() override { return blockSize_; }
  uint32_t GetBlockCount() override { return 0xFFFFFFFFu; }
  void Open() override {}
  void Close() override {}
  bool IsOpen() override { return true; }
  void ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) override {
    reads.push_back({first, count, data});
  }
  void WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) override {
    writes.push_back({first, count, data});
  }

  std::vector<Call> reads;
  std::vector<Call> writes;

 private:
  // Static, so it already exists when the base constructor receives its address; an ordinary
  // member would not be constructed yet.
  static inline CKtDriveLetter letter_{'g'};
  uint32_t blockSize_;
};

// One write and what it must turn into: the pieces add up to count, and an empty percents list
// demands that no progress is shown.
struct SplitCase {
  const char* name;
  uint32_t blockSize;
  uint32_t count;
  std::vector<uint32_t> pieces;    // block counts of the raw calls, in order
  std::vector<uint32_t> percents;  // the progress shown
};

class WriteSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(WriteSplit, WritesPiecesInOrderWithProgress) {
  const SplitCase& c = GetParam();
  RecordingDevice device(c.blockSize);
  CKtByteArray data(c.count * c.blockSize);
  const uint32_t first = 1000;

  RecordingSink output;
  device.SetOutput(output);
  device.WriteBlocks(first, c.count, data);
  EXPECT_EQ(c.percents, output.Percents());
  EXPECT_TRUE(output.text.empty());
  const uint64_t bytes = static_cast<uint64_t>(c.count) * c.blockSize;
  for (const KtOutputSink::Progress& p : output.progress) {
    EXPECT_EQ(bytes, p.totalBytes);
    // Percentages round down: 2048 of 6145 blocks give 33 and 6144 give 99, so 100 has to wait for
    // the last block.
    EXPECT_EQ(p.percent, p.doneBytes * 100 / bytes);
  }
  if (!output.progress.empty()) {
    EXPECT_EQ(bytes, output.progress.back().doneBytes);
  }

  std::vector<RecordingDevice::Call> expected;
  uint32_t done = 0;
  for (uint32_t n : c.pieces) {
    expected.push_back({first + done, n, data.Data() + static_cast<size_t>(done) * c.blockSize});
    done += n;
  }
  EXPECT_EQ(expected, device.writes);
}

// A piece is 1 MiB divided by the block size: 2048 blocks of 512 bytes or 256 of 4096. A write
// shorter than one piece shows no progress, while exactly one piece shows 100. A write of no
// blocks still makes one raw call, with a count of zero. Blocks of 2 MiB, for which the division
// gives zero, go out in a single call.
INSTANTIATE_TEST_SUITE_P(
    BlockDevice, WriteSplit,
    testing::Values(
        SplitCase{"NoBlocks", 512, 0, {0}, {}},
        SplitCase{"OneBlockBelowAChunk", 512, 2047, {2047}, {}},
        SplitCase{"ExactlyOneChunk", 512, 2048, {2048}, {100}},
        SplitCase{"TwoChunks", 512, 4096, {2048, 2048}, {50, 100}},
        SplitCase{"TwoAndAHalfChunks", 512, 5120, {2048, 2048, 1024}, {40, 80, 100}},
        SplitCase{"ThreeChunksAndOneBlock", 512, 6145, {2048, 2048, 2048, 1}, {33, 66, 99, 100}},
        SplitCase{"LargeBlocksChunkOf256", 4096, 640, {256, 256, 128}, {40, 80, 100}},
        SplitCase{"LargeBlocksOneBelowAChunk", 4096, 255, {255}, {}},
        // 101 pieces: the first piece is below 1 percent and shows nothing; later ones show
        // each percentage once.
        SplitCase{"PercentagesShownOnce", 4096, 256 * 101, std::vector<uint32_t>(101, 256),
                  [] {
                    // Piece k of 101 reaches k * 100 / 101 rounded down: 0 for the first, 1 for
                    // the second and 100 for the last, hence 1 to 100 without gaps.
                    std::vector<uint32_t> percents;
                    for (uint32_t p = 1; p <= 100; ++p) percents.push_back(p);
                    return percents;
                  }()},
        SplitCase{"BlocksAboveOneMiBAreNotSplit", 0x200000, 3, {3}, {}}),
    [](const testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.name); });

// The array is 1636 bytes, 100 more than three blocks. The block count and not the array size
// decides what is sent, so nothing may spill into block 13.
TEST(BlockDevice, WriteSendsOnlyTheRequestedBlocksOfALargerArray) {
  MemoryBlockDevice card(512, 64);
  CKtByteArray data(3 * 512 + 100);
  data.Fill(0x5A);
  card.WriteBlocks(10, 3, data);
  EXPECT_EQ(std::vector<uint8_t>(3 * 512, 0x5A), card.GetBlocks(10, 3));
  EXPECT_FALSE(card.IsBlockNonZero(13));
}

TEST(BlockDevice, ReadFillsTheRequestedBlocksAndLeavesTheRestOfTheArray) {
  MemoryBlockDevice card(512, 64);
  card.SetBytes(4 * 512, std::vector<uint8_t>(2 * 512, 0x11));
  // The 8 bytes past the two blocks are a guard: offsets 1024 to 1031 must keep 0xEE.
  CKtByteArray data(2 * 512 + 8);
  data.Fill(0xEE);
  RecordingSink output;
  card.SetOutput(output);
  card.ReadBlocks(4, 2, data);
  EXPECT_TRUE(output.Empty());
  for (uint32_t i = 0; i < data.GetSize(); ++i) {
    ASSERT_EQ(i < 1024 ? 0x11 : 0xEE, data.Data()[i]) << i;
  }
  EXPECT_EQ(1u, card.GetCounters().readCalls);
}

// Reads are never split, however large.
TEST(BlockDevice, LargeReadIsOneCall) {
  RecordingDevice device(512);
  CKtByteArray data(5 * 2048 * 512);
  RecordingSink output;
  device.SetOutput(output);
  device.ReadBlocks(7, 5 * 2048, data);
  EXPECT_TRUE(output.Empty());
  ASSERT_EQ(1u, device.reads.size());
  EXPECT_EQ((RecordingDevice::Call{7, 5 * 2048, data.Data()}), device.reads[0]);
}

TEST(BlockDevice, ArrayOneByteShortIsRefusedBeforeAnythingMoves) {
  struct Case {
    uint32_t blockSize;
    uint32_t count;
  } cases[] = {{512, 1}, {512, 4096}, {4096, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blockSize << " x " << c.count);
    RecordingDevice device(c.blockSize);
    // For 512 x 4096 this is 2097151 bytes, enough for the first piece but not the second, so the
    // size must be checked for the whole request before any piece goes out.
    CKtByteArray data(c.count * c.blockSize - 1);
    RecordingSink output;
    device.SetOutput(output);
    try {
      device.WriteBlocks(0, c.count, data);
      ADD_FAILURE() << "write accepted";
    } catch (const std::range_error& e) {
      EXPECT_STREQ("data is too small", e.what());
    }
    EXPECT_THROW(device.ReadBlocks(0, c.count, data), std::range_error);
    if (c.count == 1) {
      EXPECT_THROW(device.WriteBlock(0, data), std::range_error);
      EXPECT_THROW(device.ReadBlock(0, data), std::range_error);
    }
    EXPECT_TRUE(output.Empty());
    EXPECT_TRUE(device.writes.empty());
    EXPECT_TRUE(device.reads.empty());
  }
}

TEST(BlockDevice, SingleBlockFormsMoveOneBlockSilently) {
  MemoryBlockDevice card(512, 8);
  CKtByteArray block(512);
  block.Fill(0x42);
  RecordingSink output;
  card.SetOutput(output);
  card.WriteBlock(3, block);
  CKtByteArray back(512);
  card.ReadBlock(3, back);
  EXPECT_TRUE(output.Empty());
  EXPECT_TRUE(back.IsEqual(block));

  std::vector<uint8_t> raw(512, 0x24);
  card.WriteBlock(5, raw.data());
  std::vector<uint8_t> rawBack(512);
  card.ReadBlock(5, rawBack.data());
  EXPECT_EQ(raw, rawBack);
  ASSERT_EQ(2u, card.GetWriteLog().size());
  EXPECT_EQ(1u, card.GetWriteLog()[1].count);
}

TEST(BlockDevice, FailingPieceStopsTheSplitAndKeepsEarlierPieces) {
  MemoryBlockDevice card(512, 8192);
  CKtByteArray data(3 * 2048 * 512);
  data.Fill(0x77);
  // The first piece, blocks 0 to 2047, is stored and gives 2048 / 6144, or 33 percent. The second
  // fails but still counts as a call, and the third is not sent.
  card.FailWriteCall(2);
  RecordingSink output;
  card.SetOutput(output);
  EXPECT_THROW(card.WriteBlocks(0, 3 * 2048, data), std::runtime_error);
  EXPECT_EQ(std::vector<uint32_t>{33}, output.Percents());
  EXPECT_TRUE(card.IsBlockNonZero(2047));
  EXPECT_FALSE(card.IsBlockNonZero(2048));
  EXPECT_EQ(2u, card.GetCounters().writeCalls);
}

// A byte-array write on any device is one run of writes that belong together: its pieces lie
// in one write-behind scope, flushed once after the last; inside a scope of the caller's it
// waits for that scope's end; a failing piece still ends its scope.
TEST(BlockDevice, AByteArrayWriteIsOneWriteBehindScope) {
  MemoryBlockDevice card(512, 8192);
  CKtByteArray data(3 * 2048 * 512);
  card.WriteBlocks(0, 3 * 2048, data);
  EXPECT_EQ(3u, card.GetCounters().writeCalls);
  EXPECT_EQ(1u, card.GetCounters().flushes);
  EXPECT_EQ(0, card.GetWriteBehindDepth());

  // The write's own scope nests inside this one, so its end does not flush; the count stays at 1
  // until the outer scope ends.
  card.BeginWriteBehind();
  card.WriteBlocks(0, 3 * 2048, data);
  EXPECT_EQ(1u, card.GetCounters().flushes);
  card.EndWriteBehind();
  EXPECT_EQ(2u, card.GetCounters().flushes);

  // The two writes above made six raw calls, so the eighth is the second piece of this one. The
  // flush and the return to depth zero must happen although an exception leaves the split early.
  card.FailWriteCall(8);
  EXPECT_THROW(card.WriteBlocks(0, 3 * 2048, data), std::runtime_error);
  EXPECT_EQ(0, card.GetWriteBehindDepth());
  EXPECT_EQ(3u, card.GetCounters().flushes);
}

TEST(BlockDevice, ZeroBlockSizeAndNullReferenceAreRefused) {
  RecordingDevice device(0);
  CKtByteArray data(512);
  EXPECT_THROW(device.WriteBlocks(0, 1, data), std::runtime_error);
  EXPECT_THROW(device.ReadBlocks(0, 0, data), std::runtime_error);
  EXPECT_TRUE(device.writes.empty());
  EXPECT_TRUE(device.reads.empty());

  struct Null : CKtBlockDevice {
    using CKtBlockDevice::ReadBlocks;
    using CKtBlockDevice::WriteBlocks;
    Null() : CKtBlockDevice(nullptr) {}
    uint32_t GetBlockSize() override { return 512; }
    uint32_t GetBlockCount() override { return 0; }
    void Open() override {}
    void Close() override {}
    bool IsOpen() override { return false; }
    void ReadBlocks(uint32_t, uint32_t, uint8_t*) override {}
    void WriteBlocks(uint32_t, uint32_t, const uint8_t*) override {}
  };
  // The base constructor has to throw, so the failure line is reached only when a null reference
  // is accepted.
  try {
    Null device2;
    ADD_FAILURE() << "null reference accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("invalid device reference", e.what());
  }
}

}  // namespace
