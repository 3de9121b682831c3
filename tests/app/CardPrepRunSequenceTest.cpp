// The run sequence's own arithmetic and the listener's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolHarness.h"

namespace {

TEST(CardPrepRunSequence, ExtraBlocksOfTheFirmwareRegion) {
  struct Case {
    std::vector<std::string> options;
    uint32_t blockSize;
    uint64_t firmwareBytes;
    uint32_t extraBlocks;
  };
  const Case cases[] = {
      // Firmware, two blocks and the extra space end together on a 1 MiB boundary.
      {{}, 512, 1000, 2045},
      {{}, 512, 300000, 1461},
      {{}, 512, 1047552, 0},  // already on the boundary
      {{}, 512, 1047553, 2048},
      {{}, 4096, 1000, 254},
      {{}, 512, 0x80000000ull - 1, 2047},  // the largest firmware: 64-bit sums
      {{"-x", "16"}, 512, 1000, 32},
      {{"-x", "0"}, 512, 1000, 0},
      {{"-x", "1"}, 4096, 1000, 1},  // rounded up to whole blocks
      {{"-x", "-1"}, 512, 1000, 2045},  // -1: not given
      {{"-x", "2097151"}, 512, 1000, 4194302},
      {{"-kestal", "-x", "16"}, 512, 1000, 0},
      {{"-loram"}, 512, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options) + " " + std::to_string(c.firmwareBytes));
    std::vector<std::string> options = {"-f", "fw.sb", "-d", "G"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    CardPrepTool tool = MakeTool(options);
    ASSERT_EQ(0, Parse(tool).result);
    EXPECT_EQ(c.extraBlocks, tool.ComputeExtraBlocks(c.blockSize, c.firmwareBytes));
  }
}

TEST(CardPrepRunSequence, ListenerKeepsTheKindAndPrintsOneLinePerPhase) {
  CardPrepTool tool = MakeTool({});
  const StepOutcome start = Observe([&tool] {
    tool.OnStart(2);
    return 0;
  });
  EXPECT_EQ(2, tool.startKind);
  EXPECT_EQ("", start.output);

  const StepOutcome phases = Observe([&tool] {
    for (int phase = -1; phase <= 6; ++phase) {
      tool.OnPhase(phase);
    }
    return 0;
  });
  EXPECT_EQ(
      "Writing LDT...\nWriting firmware...\nWriting MBR...\nWriting first FAT partition (internal)...\n"
      "Writing second FAT partition (extra)...\nWriting Extra Data ...\n",
      phases.output);
}

}  // namespace
