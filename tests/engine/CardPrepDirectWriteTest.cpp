// Image and raw modes: the firmware file alone, at the planned data start or at a byte
// offset, with a prefix skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardPrepHarness.h"
#include "EngineMessages.h"

namespace {

using ::testing::ElementsAre;

constexpr uint32_t kGiBCard = 0x200000;

// Copies everything from the given byte on. An offset equal to the size gives an empty vector; a
// larger one would form an invalid iterator range, so callers must stay within the file.
std::vector<uint8_t> Tail(const std::vector<uint8_t>& bytes, size_t from) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end()};
}

// Each run reports the firmware phase alone. Raw mode converts its byte offset to a block, 0x400 /
// 512 = 2, and takes precedence over image mode: with both set and no offset the file starts at
// block 0 instead of the planned data start.
TEST(DirectWrite, WritesTheFileAloneWhereItIsAsked) {
  struct Case {
    const char* what;
    CKtCardPrep::Settings settings;
    TargetKind target;
    const char* name;
    uint32_t block;
    uint32_t skipped;
    // The complete text the run prints; empty when the file name has no fixed place of its own.
    const char* line;
  };
  const Case cases[] = {
      {"raw at 0x400, skipping 0x400",
       {.rawMode = true, .rawOffset = 0x400, .skipBytes = 0x400},
       TargetBoth,
       "boot.bin",
       2,
       0x400,
       ""},
      {"raw without offset", {.rawMode = true}, TargetBoth, "boot.bin", 0, 0, ""},
      {"image together with raw and no offset",
       {.imageMode = true, .rawMode = true},
       TargetBoth,
       "card.img",
       0,
       0,
       ""},
      // The planned data start: 2,095,104 - 10 - 4 aligned down to 2,094,848, plus 4.
      {"image at the planned data start",
       {.imageMode = true},
       TargetBoth,
       "card.img",
       2094852,
       0,
       ""},
      {"Kestal image named NK.NB0",
       {.imageMode = true},
       TargetKestal,
       "nk.nb0",
       0x500,
       0,
       "Flashing NK.nb0 at sector 0x500\n"},
      {"raw offset wins over the Windows CE name",
       {.rawMode = true, .rawOffset = 0x1000},
       TargetKestal,
       "nk.nb0",
       8,
       0,
       "Flashing NK.nb0 at sector 0x500\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardPrepHarness card(kGiBCard);
    card.UseFirmware(c.name, 5000);
    // The table is const and keeps the target in a separate field, so the two are joined in a
    // copy.
    CKtCardPrep::Settings settings = c.settings;
    settings.target = c.target;
    card.Run(settings);
    EXPECT_THAT(card.listener.events, ElementsAre("firmware"));
    EXPECT_EQ(card.output, c.line);
    // A count of zero also means that a direct write does not read its data back.
    EXPECT_EQ(card.card.GetCounters().readCalls, 0u) << "block 0 is not read";
    const std::vector<uint8_t> expected = Tail(card.FirmwareBytes(), c.skipped);
    EXPECT_EQ(card.card.GetBytes(static_cast<uint64_t>(c.block) * 512, expected.size()), expected);
  }
}

// 1000 bytes are one full block and 488 bytes, which leaves 24 bytes to pad. The card is scribbled
// on first, because on an empty card missing padding would look the same as written zeros. Block 2
// keeping its 0xA5 shows that the write ends with block 1.
TEST(DirectWrite, LastBlockIsPaddedWithZeros) {
  CardPrepHarness card(kGiBCard);
  card.UseFirmware("boot.bin", 1000);
  card.Scribble(0, 4);
  card.Run({.rawMode = true});
  EXPECT_EQ(card.card.GetBytes(0, 1000), card.FirmwareBytes());
  EXPECT_EQ(card.card.GetBytes(1000, 24), std::vector<uint8_t>(24, 0));
  EXPECT_EQ(card.Block(2), std::vector<uint8_t>(512, 0xA5));
  const auto& writes = card.card.GetWriteLog();
  ASSERT_EQ(writes.size(), 2u) << "one full block, then the padded tail";
  EXPECT_EQ(writes[1].first, 1u);
  EXPECT_EQ(writes[1].count, 1u);
}

// 1024 bytes end exactly on a block boundary. A padded block written regardless would show up
// twice: as a second entry in the write log and as zeros over the 0xA5 in block 2.
TEST(DirectWrite, FileOfWholeBlocksHasNoTailBlock) {
  CardPrepHarness card(kGiBCard);
  card.UseFirmware("boot.bin", 1024);
  card.Scribble(2, 1);
  card.Run({.rawMode = true});
  EXPECT_EQ(card.card.GetWriteLog().size(), 1u);
  EXPECT_EQ(card.Block(2), std::vector<uint8_t>(512, 0xA5));
}

// A skip equal to the file size is the largest one allowed; one byte more is refused. The firmware
// phase is still reported although there is nothing left to write.
TEST(DirectWrite, SkippingTheWholeFileWritesNothing) {
  CardPrepHarness card(kGiBCard);
  card.UseFirmware("boot.bin", 1000);
  card.Run({.rawMode = true, .skipBytes = 1000});
  EXPECT_THAT(card.listener.events, ElementsAre("firmware"));
  EXPECT_EQ(card.WritesOfLastRun(), 0u);
}

// The file of 1000 bytes needs two blocks, so starting at the last block, 0x1FFFFF, is one block
// too far. An offset of -512 is a multiple of the block size and is refused for its sign; 0x500 is
// two and a half blocks. The offset 2^50 is block 2^41, which cut to 32 bits would become block 0
// and seem to fit.
TEST(DirectWrite, RefusalsComeBeforeAnyWrite) {
  struct Case {
    const char* what;
    CKtCardPrep::Settings settings;
    const char* refusal;
  };
  const Case cases[] = {
      {"skip one byte more than the file",
       {.rawMode = true, .skipBytes = 1001},
       engine_text::kSkipTooBig},
      {"negative skip", {.rawMode = true, .skipBytes = -1}, engine_text::kNegativeOffset},
      {"negative offset", {.rawMode = true, .rawOffset = -512}, engine_text::kNegativeOffset},
      {"offset within a block",
       {.rawMode = true, .rawOffset = 0x500},
       engine_text::kUnalignedOffset},
      {"offset past the card",
       {.rawMode = true, .rawOffset = int64_t{kGiBCard} * 512},
       engine_text::kFirmwareBeyondCard},
      {"file reaching past the card",
       {.rawMode = true, .rawOffset = (int64_t{kGiBCard} - 1) * 512},
       engine_text::kFirmwareBeyondCard},
      {"offset far past the card",
       {.rawMode = true, .rawOffset = int64_t{1} << 50},
       engine_text::kFirmwareBeyondCard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardPrepHarness card(kGiBCard);
    card.UseFirmware("boot.bin", 1000);
    EXPECT_EQ(card.RunExpectingFailure(c.settings), c.refusal);
    // Checked besides the message, because a refusal raised halfway through would give the right
    // text on a damaged card.
    EXPECT_EQ(card.WritesOfLastRun(), 0u);
  }
}

}  // namespace
