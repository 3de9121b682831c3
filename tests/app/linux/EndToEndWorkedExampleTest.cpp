// The worked example of a 1 GiB card (0x200000 blocks of 512 bytes) with a 300,000-byte
// firmware, byte for byte, and the -i report before and after.

#include <string>
#include <vector>

#include "EndToEndFixture.h"

namespace {

constexpr uint32_t kCardBlocks = 0x200000;

TEST_F(EndToEndTest, WorkedExampleOnOneGibibyteCard) {
  const std::string card = Path("card.img");
  const std::string firmware = Firmware("firmware.sb", 300000);
  const CommandResult run = e2e::RunCardPrep({"-f", firmware, "-d", card, "-size", "1G"});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(DriveLines(card, kCardBlocks) + FirmwareLines(300000, 1461) +
                "Writing LDT...\nWriting firmware...\nWriting first FAT partition "
                "(internal)...\nWriting MBR...\n"
                "done!\r\n\r\n",
            run.output);

  const std::vector<e2e::TableEntry> table = {
      {1, 256, 2092544, "b"}, {2, 2092800, 2051, "53"}, {3, 2095104, 2048, "10"}};
  EXPECT_EQ(table, e2e::ReadTable(card));
  const std::vector<uint8_t> block1 = Block(card, 1);
  EXPECT_EQ(std::string("KORB"), std::string(block1.begin(), block1.begin() + 4));
  EXPECT_EQ(1u, e2e::LittleEndian32(block1, 4));
  EXPECT_EQ(2092804u, e2e::LittleEndian32(block1, 8));
  EXPECT_EQ(LdtBlock(2092804), block1) << "reserved word and the rest of block 1 zero";
  EXPECT_EQ(ConfigBlock(1, 2, 2092804, 2092804, 586), Block(card, 2092800));
  for (uint32_t reserved = 2092801; reserved <= 2092803; ++reserved) {
    EXPECT_EQ(std::vector<uint8_t>(e2e::kBlock, 0), Block(card, reserved)) << reserved;
  }
  EXPECT_EQ("", e2e::CheckFileAt(card, 2092804, firmware));
  EXPECT_EQ("", e2e::CheckFatVolume(card, 256, 2092544, "WinCE_1"));

  const std::string before = e2e::Fingerprint(card);
  const CommandResult info = e2e::RunCardPrep({"-f", firmware, "-d", card, "-i"});
  EXPECT_EQ(0, info.status);
  EXPECT_EQ(DriveLines(card, kCardBlocks) + FirmwareLines(300000, 1461) +
                "firmware partition valid = yes\nfirmware partition block count = 0x803\n",
            info.output);
  EXPECT_EQ(before, e2e::Fingerprint(card)) << "-i wrote to the card";
}

// A fresh card holds no firmware partition; with -e alone no firmware lines are printed. An
// image file answers no SCSI command, so no device identity follows.
TEST_F(EndToEndTest, InfoOnFreshCardWritesNothing) {
  const std::string card = Path("card.img");
  ASSERT_EQ(0, RunTool("truncate -s 64M " + ShellQuote(card)).status);
  const std::string ext3 = e2e::MakeExt3(Path("root.ext3"), 4, "extra\n");
  const CommandResult info = e2e::RunCardPrep({"-i", "-e", ext3, "-d", card});
  EXPECT_EQ(0, info.status);
  EXPECT_EQ(DriveLines(card, 0x20000) + "firmware partition valid = no\n", info.output);
  EXPECT_EQ("length 67108864", e2e::Fingerprint(card));
}

}  // namespace
