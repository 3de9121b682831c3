// The card a run writes through: the log of what was written and its read-back, the request to
// stop, and the capacity probe before the first write, on cards kept in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "KtCapacityProbe.h"
#include "KtCheckedCard.h"
#include "KtDeviceTexts.h"
#include "KtInterruption.h"
#include "KtWriteLog.h"
#include "MemoryBlockDevice.h"

namespace {

constexpr uint32_t kBlock = 512;

std::vector<uint8_t> Pattern(uint32_t blocks, uint32_t seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(blocks) * kBlock);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>((i * 31 + seed * 17 + i / kBlock) % 253);
  }
  return bytes;
}

// Clears a request to stop when the test ends, whatever happens.
struct InterruptionCleared {
  InterruptionCleared() { kt::interruption::Clear(); }
  ~InterruptionCleared() { kt::interruption::Clear(); }
};

// A counterfeit card: it reports blockCount blocks and holds realBlocks, and a block past its
// real size lands on the block its number wraps to.
class WrappingCard : public MemoryBlockDevice {
 public:
  WrappingCard(uint32_t blockCount, uint32_t realBlocks)
      : MemoryBlockDevice(kBlock, blockCount), real_(realBlocks) {}
  using MemoryBlockDevice::ReadBlocks;
  using MemoryBlockDevice::WriteBlocks;
  void ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) override {
    for (uint32_t i = 0; i < count; ++i) {
      MemoryBlockDevice::ReadBlocks((first + i) % real_, 1, data + i * kBlock);
    }
  }
  void WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) override {
    for (uint32_t i = 0; i < count; ++i) {
      MemoryBlockDevice::WriteBlocks((first + i) % real_, 1, data + i * kBlock);
    }
  }

 private:
  uint32_t real_;
};

// Writes in any order, overlapping or not: the read-back finds the card as the last write of
// each block left it, and a change of any written block, whichever write put it there.
TEST(CheckedCard, ReadBackHoldsTheLastWriteOfEachBlock) {
  const InterruptionCleared cleared;
  struct Write {
    uint32_t first;
    uint32_t count;
  };
  struct Case {
    const char* name;
    std::vector<Write> writes;
  };
  const Case cases[] = {
      {"apart", {{0, 1}, {10, 4}, {100, 2}}},
      {"consecutive", {{10, 4}, {14, 4}, {18, 1}}},
      {"inside an earlier one", {{10, 20}, {15, 2}}},
      {"over the start of one", {{10, 10}, {5, 8}}},
      {"over the end of one", {{10, 10}, {18, 5}}},
      {"over several", {{10, 2}, {14, 2}, {20, 2}, {9, 12}}},
      {"the same block again", {{7, 1}, {7, 1}}},
      {"inside a piece of a long write", {{0, 5000}, {2047, 3}, {4000, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBlockDevice memory(kBlock, 8192);
    KtCheckedCard card(memory, {});
    std::map<uint32_t, bool> written;
    uint32_t seed = 0;
    for (const Write& write : c.writes) {
      card.WriteBlocks(write.first, write.count, Pattern(write.count, ++seed).data());
      for (uint32_t i = 0; i < write.count; ++i) {
        written[write.first + i] = true;
      }
    }
    EXPECT_EQ(written.size(), card.GetWriteLog().GetBlockCount());
    memory.ResetCounters();
    EXPECT_EQ(std::nullopt, card.ReadBack());
    EXPECT_EQ(written.size(), memory.GetCounters().blocksRead);  // each block read once
    size_t index = 0;
    for (const auto& [block, unused] : written) {
      if (index++ % (written.size() / 64 + 1) != 0 && block != written.rbegin()->first) {
        continue;  // a sample of a long write, its last block included
      }
      const std::vector<uint8_t> kept = memory.GetBlocks(block, 1);
      memory.SetBytes(uint64_t{block} * kBlock + 3, {static_cast<uint8_t>(kept[3] ^ 1)});
      EXPECT_TRUE(card.ReadBack().has_value()) << block;
      memory.SetBytes(uint64_t{block} * kBlock, kept);
    }
  }
}

// The read-back finds a lost write: a block that changed behind the run's back; a later write
// of the same block is what counts.
TEST(CheckedCard, ReadBackFindsWhatTheCardDidNotKeep) {
  const InterruptionCleared cleared;
  MemoryBlockDevice memory(kBlock, 4096);
  KtCheckedCard card(memory, {});
  const std::vector<uint8_t> first = Pattern(3000, 1);
  card.WriteBlocks(100, 3000, first.data());
  const std::vector<uint8_t> again = Pattern(2, 2);
  card.WriteBlocks(200, 2, again.data());
  // The progress: after each piece that matched, the bytes so far of all there is to read.
  std::vector<std::pair<uint64_t, uint64_t>> told;
  const auto tell = [&](uint64_t done, uint64_t total) { told.emplace_back(done, total); };
  EXPECT_EQ(std::nullopt, card.ReadBack(tell));
  ASSERT_GE(told.size(), 2u);
  EXPECT_EQ(told.back().first, told.back().second);
  EXPECT_EQ(3000u * kBlock, told.back().second);  // every block written, once
  for (std::size_t i = 1; i < told.size(); ++i) {
    EXPECT_LT(told[i - 1].first, told[i].first);
  }

  memory.SetBytes(2500ull * kBlock + 7, {0x5a});  // the card lost a write there
  told.clear();
  EXPECT_EQ(2148u, card.ReadBack(tell));  // the piece of blocks 2148 to 3099
  ASSERT_FALSE(told.empty());
  EXPECT_LT(told.back().first, told.back().second);  // not told of the piece that differs
  memory.SetBytes(2500ull * kBlock, std::vector<uint8_t>(first.begin() + 2400 * kBlock,
                                                         first.begin() + 2401 * kBlock));
  EXPECT_EQ(std::nullopt, card.ReadBack());
}

// A card that cannot be read (pulled out, failing) is no card that holds other bytes: the read's
// own failure ends the run, whether it comes in the read-back or in the read of an earlier piece
// that a later write covers in part.
TEST(CheckedCard, FailedReadIsReportedAsTheReadsFailureNotAsADifference) {
  const InterruptionCleared cleared;
  const struct {
    const char* name;
    bool whileWriting;
  } cases[] = {{"in the read-back", false}, {"reading an earlier piece again", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBlockDevice memory(kBlock, 4096);
    KtCheckedCard card(memory, {});
    card.WriteBlocks(100, 3000, Pattern(3000, 1).data());
    memory.FailReadAtBlock(3099);  // in the piece of blocks 2148 to 3099
    try {
      if (c.whileWriting) {
        card.WriteBlocks(3000, 2, Pattern(2, 2).data());
      }
      card.ReadBack();
      ADD_FAILURE() << "no failure";
    } catch (const std::exception& failure) {
      EXPECT_EQ(std::string("-36 Failed to read sector"), failure.what());
    }
  }
}

// A request to stop is seen before the next piece: before the first write nothing is written,
// afterwards the card is said to be incomplete.
TEST(CheckedCard, RequestToStopEndsTheRunAtTheNextPiece) {
  const InterruptionCleared cleared;
  MemoryBlockDevice memory(kBlock, 8192);
  KtCheckedCard card(memory, {});
  const std::vector<uint8_t> bytes = Pattern(4096, 3);
  kt::interruption::Request();
  try {
    card.WriteBlocks(0, 4096, bytes.data());
    FAIL() << "no interruption";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(kt::text::kInterruptedBeforeWriting, error.what());
  }
  EXPECT_EQ(0u, memory.GetCounters().writeCalls);

  kt::interruption::Clear();
  card.WriteBlock(1, bytes.data());
  kt::interruption::Request();
  try {
    card.WriteBlocks(0, 4096, bytes.data());
    FAIL() << "no interruption";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(kt::text::kInterruptedWhileWriting, error.what());
  }
  EXPECT_EQ(1u, memory.GetCounters().writeCalls);
  std::vector<uint8_t> block(kBlock);
  EXPECT_THROW(card.ReadBlock(0, block.data()), std::runtime_error);
}

// The probe finds every card that holds fewer blocks than it reports, and leaves each card, a
// healthy one and a counterfeit one, with the contents it had; a healthy card's block 0 is never
// written.
TEST(CapacityProbe, FindsCardsThatWrapAndLeavesEveryCardAsItWas) {
  struct Case {
    uint32_t reported;
    uint32_t real;
  };
  // The common fakes hold a power of two of blocks; one block short wraps the last onto block 0.
  const Case cases[] = {{4096, 4096}, {5000, 5000}, {4096, 2048},
                        {5000, 1024}, {4096, 4095}, {65536, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reported) + " reported, " + std::to_string(c.real) + " real");
    WrappingCard card(c.reported, c.real);
    const std::vector<uint8_t> before = Pattern(c.real, 9);
    card.SetBytes(0, before);
    KtCapacityProbe probe(card, KtCapacityProbe::NewRunId());
    EXPECT_EQ(c.reported == c.real, probe.CardHoldsItsBlocks());
    EXPECT_TRUE(before == card.GetBlocks(0, c.real));
    if (c.reported == c.real) {
      for (const MemoryBlockDevice::WriteRequest& write : card.GetWriteLog()) {
        EXPECT_NE(0u, write.first);
      }
    }
  }
}

// Through the checked card the probe comes once, just before the first write, and a
// counterfeit card is refused with nothing written.
TEST(CheckedCard, ProbesTheCapacityJustBeforeTheFirstWrite) {
  const InterruptionCleared cleared;
  WrappingCard fake(8192, 2048);
  const std::vector<uint8_t> before = Pattern(2048, 4);
  fake.SetBytes(0, before);
  KtCheckedCard card(fake, {.probeCapacity = true});
  std::vector<uint8_t> block(kBlock);
  card.ReadBlock(5, block.data());
  EXPECT_EQ(0u, fake.GetCounters().writeCalls);
  try {
    card.WriteBlock(3, Pattern(1, 5).data());
    FAIL() << "not refused";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(kt::text::kCounterfeitCapacity, error.what());
  }
  EXPECT_TRUE(before == fake.GetBlocks(0, 2048));
  EXPECT_TRUE(card.GetWriteLog().GetWrites().empty());

  MemoryBlockDevice healthy(kBlock, 8192);
  KtCheckedCard checked(healthy, {.probeCapacity = true});
  checked.WriteBlock(3, Pattern(1, 5).data());
  const uint64_t afterFirst = healthy.GetCounters().writeCalls;
  checked.WriteBlock(4, Pattern(1, 6).data());
  EXPECT_EQ(afterFirst + 1, healthy.GetCounters().writeCalls);
}

}  // namespace
