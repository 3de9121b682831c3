// The built program on a real block device: a sparse card image attached to a loop device is
// laid out, reported on and updated in place through /dev/loopN, then judged on the image file.
// Skipped, with the reason, where no loop device can be attached (no loop driver, not root).

#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "LoopDevice.h"

namespace {

TEST_F(EndToEndTest, LoopDeviceLayoutReportAndUpdate) {
  if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string card = Path("card.img");
  ASSERT_EQ(0, RunTool("truncate -s 64M " + ShellQuote(card)).status);
  const std::string first = Firmware("first.sb", 300000);
  const std::string second = Firmware("second.sb", 200000, 2);
  {
    LoopDevice loop(card);
    const std::string& device = loop.Path();
    const CommandResult layout = e2e::RunCardPrep({"-f", first, "-d", device});
    ASSERT_EQ(0, layout.status) << layout.output;
    EXPECT_EQ(DriveLines(device, 0x20000) + FirmwareLines(300000, 1461) +
                  "Writing LDT...\nWriting firmware...\nWriting first FAT partition "
                  "(internal)...\nWriting MBR...\n"
                  "done!\r\n\r\n",
              layout.output);

    // A loop device answers no SCSI command: the report ends with the card's own lines.
    const CommandResult info = e2e::RunCardPrep({"-f", first, "-d", device, "-i"});
    EXPECT_EQ(0, info.status);
    EXPECT_EQ(DriveLines(device, 0x20000) + FirmwareLines(300000, 1461) +
                  "firmware partition valid = yes\nfirmware partition block count = 0x803\n",
              info.output);

    const CommandResult update = e2e::RunCardPrep({"-f", second, "-d", device});
    ASSERT_EQ(0, update.status) << update.output;
    EXPECT_EQ(DriveLines(device, 0x20000) + FirmwareLines(200000, 1656) +
                  "Writing LDT...\nWriting firmware...\ndone!\r\n\r\n",
              update.output);
  }  // detached: the image file is judged alone

  const std::vector<e2e::TableEntry> table = {
      {1, 256, 126464, "b"}, {2, 126720, 2051, "53"}, {3, 129024, 2048, "10"}};
  EXPECT_EQ(table, e2e::ReadTable(card));
  EXPECT_EQ("", e2e::CheckFatVolume(card, 256, 126464, "WinCE_1"));
  EXPECT_EQ("", e2e::CheckFileAt(card, 126724, second));
  EXPECT_EQ(LdtBlock(126724), Block(card, 1));
  EXPECT_EQ(ConfigBlock(1, 2, 126724, 126724, 391), Block(card, 126720));
}

}  // namespace
