// The built program on a real block device: a sparse card image attached to a loop device is
// laid out, reported on and updated in place through /dev/loopN, then judged on the image file.
// Skipped, with the reason, where no loop device can be attached (no loop driver, not root).

#include <unistd.h>

#include <string>
#include <vector>

#include "EndToEndFixture.h"

namespace {

// A loop device attached to an image file for the object's life.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image) {
    const CommandResult attached = RunTool("losetup -f --show " + ShellQuote(image));
    if (attached.status == 0 && attached.output.rfind("/dev/loop", 0) == 0) {
      path_ = attached.output.substr(0, attached.output.find('\n'));
    } else {
      reason_ = attached.output;
    }
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  ~LoopDevice() { Detach(); }

  void Detach() {
    if (!path_.empty()) {
      RunTool("losetup -d " + ShellQuote(path_));
      path_.clear();
    }
  }
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

TEST_F(EndToEndTest, LoopDeviceLayoutReportAndUpdate) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "attaching a loop device needs root";
  }
  const std::string card = Path("card.img");
  ASSERT_EQ(0, RunTool("truncate -s 64M " + ShellQuote(card)).status);
  LoopDevice loop(card);
  if (loop.Path().empty()) {
    GTEST_SKIP() << "no loop device could be attached: " << loop.Reason();
  }
  const std::string device = loop.Path();
  const std::string first = Firmware("first.sb", 300000);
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

  const std::string second = Firmware("second.sb", 200000, 2);
  const CommandResult update = e2e::RunCardPrep({"-f", second, "-d", device});
  ASSERT_EQ(0, update.status) << update.output;
  EXPECT_EQ(DriveLines(device, 0x20000) + FirmwareLines(200000, 1656) +
                "Writing LDT...\nWriting firmware...\ndone!\r\n\r\n",
            update.output);
  loop.Detach();

  const std::vector<e2e::TableEntry> table = {
      {1, 256, 126464, "b"}, {2, 126720, 2051, "53"}, {3, 129024, 2048, "10"}};
  EXPECT_EQ(table, e2e::ReadTable(card));
  EXPECT_EQ("", e2e::CheckFatVolume(card, 256, 126464, "WinCE_1"));
  EXPECT_EQ("", e2e::CheckFileAt(card, 126724, second));
  EXPECT_EQ(LdtBlock(126724), Block(card, 1));
  EXPECT_EQ(ConfigBlock(1, 2, 126724, 126724, 391), Block(card, 126720));
}

}  // namespace
