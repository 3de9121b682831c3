// Finding the card, with the built program on real block devices: -list shows loop devices
// over card images (a prepared one and one with a mounted file system, which stays mounted),
// and a zram device, which the kernel describes as no card reader would, stands in for a fixed
// disk: a run that writes is refused before anything reaches it unless -allow-fixed is given,
// while -i and -plan only look. Skipped, with the reason, where the kernel offers no loop or
// zram devices.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "LoopDevice.h"
#include "PartitionedLoopDevice.h"

namespace {

// The devices of `cardprep -list -json` read with Python's json module, one line each:
// "<path>|<transport>|<removable>|<medium>|<bytes>|<backing file>|<firmware partition>|
// <mount points joined by ,>|<refusal>" for the paths given.
std::string ListedAsJson(const std::string& listing, const std::vector<std::string>& paths) {
  std::string wanted;
  for (const std::string& path : paths) {
    wanted += " " + ShellQuote(path);
  }
  const std::string script =
      "import json, sys\n"
      "devices = {d['path']: d for d in json.load(sys.stdin)['devices']}\n"
      "for path in sys.argv[1:]:\n"
      "    d = devices.get(path)\n"
      "    if d is None:\n"
      "        print(path + '|missing'); continue\n"
      "    print('|'.join(str(x) for x in (path, d['transport'], d['removable'], d['medium'],\n"
      "        d['bytes'], d['backing_file'], d['firmware_partition'], ','.join(d['mounted']),\n"
      "        d['refusal'])))\n";
  return RunTool("printf '%s' " + ShellQuote(listing) + " | python3 -c " + ShellQuote(script) +
                 wanted)
      .output;
}

TEST_F(EndToEndTest, ListShowsLoopCardsAndLeavesAMountedCardMounted) {
  if (const std::string why = PartitionedLoopDevice::Unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  if (!HaveTool("unshare") || !HaveTool("python3") || !HaveTool("mke2fs")) {
    GTEST_SKIP() << "unshare, python3 or mke2fs is not installed";
  }
  const std::string prepared = Path("prepared.img");
  const std::string firmware = Firmware("fw.sb", 300000);
  ASSERT_EQ(0, e2e::RunCardPrep({"-f", firmware, "-d", prepared, "-size", "64M"}).status);
  LoopDevice preparedLoop(prepared);
  PartitionedLoopDevice mountedLoop(Path("mounted.img"));
  ASSERT_EQ(0, RunTool("mke2fs -q -F -t ext4 " + mountedLoop.Partition(1)).status);

  // The listing made while a partition is mounted (read-only, in a mount namespace of its own
  // so that the machine sees nothing of it); the output ends with "still mounted" when it was
  // still mounted afterwards.
  const std::string mountPoint = Path("mnt");
  std::filesystem::create_directory(mountPoint);
  const std::string program = ShellQuote(CARDPREP_BINARY);
  const std::string script = "mount -o ro " + mountedLoop.Partition(1) + " " +
                             ShellQuote(mountPoint) + " || exit 99; " + program + " -list -json; " +
                             program + " -list; status=$?; mountpoint -q " +
                             ShellQuote(mountPoint) + " && echo still mounted; exit $status";
  const CommandResult run = RunTool("unshare -m --propagation private sh -c " + ShellQuote(script));
  ASSERT_EQ(0, run.status) << run.output;
  const std::size_t jsonEnd = run.output.find("}]}\n");
  ASSERT_NE(std::string::npos, jsonEnd) << run.output;
  const std::string json = run.output.substr(0, jsonEnd + 4);
  const std::string lines = run.output.substr(jsonEnd + 4);

  const std::string preparedFile = std::filesystem::canonical(prepared).string();
  const std::string mountedFile = std::filesystem::canonical(Path("mounted.img")).string();
  EXPECT_EQ(preparedLoop.Path() + "|loop|False|True|67108864|" + preparedFile + "|True||None\n" +
                mountedLoop.Path() + "|loop|False|True|67108864|" + mountedFile + "|False|" +
                mountPoint + "|None\n",
            ListedAsJson(json, {preparedLoop.Path(), mountedLoop.Path()}));

  // The text: one line per disk (the prepared card's partitions only where the kernel reads
  // its table).
  EXPECT_NE(std::string::npos,
            lines.find(preparedLoop.Path() + ": 64.0 MiB (67108864 bytes); loop of " +
                       preparedFile + "; firmware partition"))
      << lines;
  EXPECT_NE(std::string::npos,
            lines.find(mountedLoop.Path() + ": 64.0 MiB (67108864 bytes); loop of " + mountedFile +
                       "; no firmware partition; partitions " + mountedLoop.Partition(1) + " on " +
                       mountPoint + ", " + mountedLoop.Partition(2) + "\n"))
      << lines;
  EXPECT_EQ("still mounted\n", lines.substr(lines.size() - 14));
}

// A zram device made for the test: the kernel's own RAM-backed disk, which is neither
// removable, nor hot-pluggable, nor a memory card: a fixed disk. Its blocks are 4096 bytes,
// which the FAT layout refuses, so the runs here write raw.
class EndToEndFixedDisk : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (!std::filesystem::exists("/sys/class/zram-control") || !HaveTool("zramctl")) {
      GTEST_SKIP() << "this kernel offers no zram devices (or zramctl is not installed)";
    }
    const CommandResult made = RunTool("zramctl --find --size 16M");
    if (made.status != 0) {
      GTEST_SKIP() << "no zram device could be made: " << made.output;
    }
    device = made.output.substr(0, made.output.find('\n'));
  }

  void TearDown() override {
    if (!device.empty()) {
      RunTool("zramctl --reset " + device);
    }
  }

  std::string device;
};

TEST_F(EndToEndFixedDisk, ARunIsRefusedUnlessAllowedAndReportsOnlyLook) {
  const std::string firmware = Firmware("fw.bin", 300000);
  const std::string before = Path("before.bin");
  ASSERT_EQ(0, RunTool("head -c 1048576 /dev/urandom > " + before + " && dd if=" + before +
                       " of=" + device + " bs=1M oflag=direct status=none")
                   .status);
  const std::string refusal = "Exception found: " + device +
                              " is a fixed disk, not a card: give -allow-fixed to prepare it all "
                              "the same\n";
  for (const std::vector<std::string>& extra :
       std::vector<std::vector<std::string>>{{"-raw"}, {"-a"}, {"-img"}}) {
    SCOPED_TRACE(testing::PrintToString(extra));
    std::vector<std::string> options = extra;
    options.insert(options.end(), {"-f", firmware, "-d", device});
    if (extra.front() == "-img") {
      options = {"-img", firmware, "-d", device};
    }
    const CommandResult run = e2e::RunCardPrep(options);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(refusal, run.output);
    const CommandResult unchanged = RunTool("cmp -n 1048576 " + before + " " + device);
    EXPECT_EQ(0, unchanged.status) << "the fixed disk was written: " << unchanged.output;
  }

  // -i and -plan only look, and say what they see.
  for (const char* report : {"-i", "-plan"}) {
    SCOPED_TRACE(report);
    const CommandResult run = e2e::RunCardPrep({report, "-raw", "-f", firmware, "-d", device});
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ(0u, run.output.rfind("drive = " + device + "\nremovable = no\n", 0)) << run.output;
  }
  // A list shows no zram device: it is no disk a card could be.
  const CommandResult list = e2e::RunCardPrep({"-list"});
  EXPECT_EQ(0, list.status);
  EXPECT_EQ(std::string::npos, list.output.find(device + ":")) << list.output;

  const CommandResult allowed =
      e2e::RunCardPrep({"-raw", "-allow-fixed", "-f", firmware, "-d", device});
  ASSERT_EQ(0, allowed.status) << allowed.output;
  EXPECT_EQ(0u, allowed.output.rfind("drive = " + device, 0));
  EXPECT_EQ(0, RunTool("cmp -n 300000 " + firmware + " " + device).status);
}

}  // namespace
