// The built program on a card that the running system uses, on a loop device with two
// partitions: a partition mounted at /boot or /var (in a private mount namespace, so that the
// machine sees nothing of it) or an active swap area refuses the card before anything is
// unmounted or written, while the report (-i) on a card mounted elsewhere only looks.
// Skipped, with the reason, where no loop device can be made.

#include <memory>
#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "PartitionedLoopDevice.h"

namespace {

class EndToEndSystemDisk : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (const std::string why = PartitionedLoopDevice::Unavailable(); !why.empty()) {
      GTEST_SKIP() << why;
    }
    card = Path("card.img");
    loop = std::make_unique<PartitionedLoopDevice>(card);
    firmware = Firmware("fw.sb", 300000);
  }

  // Nothing the test made stays in the machine's view, whatever failed.
  void TearDown() override {
    if (!swapArea.empty()) {
      RunTool("swapoff " + swapArea);
    }
    if (!hostMount.empty()) {
      RunTool("mountpoint -q " + hostMount + " && umount " + hostMount);
    }
  }

  // An ext4 file system with one file on the partition, wholly on the image file when this
  // returns: nothing initialised later in the background, nothing left in a cache.
  void MakeFileSystem(int partition) {
    const std::string node = loop->Partition(partition);
    ASSERT_EQ(
        0,
        RunTool("mke2fs -q -F -t ext4 -E lazy_itable_init=0,lazy_journal_init=0 " + node).status);
    const std::string mountPoint = Path("fill");
    ASSERT_EQ(0, RunTool("mkdir -p " + mountPoint + " && mount " + node + " " + mountPoint +
                         " && echo data >" + mountPoint + "/file && umount " + mountPoint +
                         " && blockdev --flushbufs " + node + " " + loop->Path() + " && sync")
                     .status);
  }

  // Runs the program with `options` in a private mount namespace where `partition` is mounted
  // (read-only, so that the mount itself writes nothing) at `mountPoint`. The output ends with
  // "still mounted" when the partition was still mounted after the run.
  CommandResult RunWithSystemMount(int partition, const std::string& mountPoint,
                                   const std::vector<std::string>& options) const {
    std::string run = ShellQuote(CARDPREP_BINARY);
    for (const std::string& option : options) {
      run += " " + ShellQuote(option);
    }
    const std::string script = "mount -o ro " + loop->Partition(partition) + " " + mountPoint +
                               " || exit 99; " + run + "; status=$?; mountpoint -q " + mountPoint +
                               " && echo still mounted; exit $status";
    return RunTool("unshare -m --propagation private sh -c " + ShellQuote(script));
  }

  std::string card;
  std::string firmware;
  std::string swapArea;   // while a swap area of the card is on
  std::string hostMount;  // where a partition of the card is mounted in the machine's view
  std::unique_ptr<PartitionedLoopDevice> loop;
};

TEST_F(EndToEndSystemDisk, AFileSystemOfTheSystemsOwnRefusesTheDisk) {
  if (!HaveTool("unshare")) {
    GTEST_SKIP() << "unshare is not installed; no private mount namespace can be made";
  }
  MakeFileSystem(1);
  MakeFileSystem(2);
  const std::string disk = loop->Path();
  const struct {
    int partition;
    const char* mountPoint;
    std::string device;
    std::vector<std::string> extra;
  } cases[] = {
      {1, "/boot", disk, {}},
      {1, "/boot", disk, {"-a"}},
      {2, "/var", disk, {}},
      {2, "/var", loop->Partition(1), {}},   // named by its other partition
      {1, "/boot", disk, {"-i"}},            // the report refuses it too: the disk is no card
      {1, "/boot", disk, {"-plan"}},         // and so does the dry run
      {1, "/boot", disk, {"-allow-fixed"}},  // which no fixed disk allowed changes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mountPoint) + " " + c.device + " " +
                 testing::PrintToString(c.extra));
    ASSERT_EQ(0, RunTool("cp --sparse=always " + card + " " + Path("before.img")).status);
    std::vector<std::string> options = {"-f", firmware, "-d", c.device};
    options.insert(options.end(), c.extra.begin(), c.extra.end());
    const CommandResult run = RunWithSystemMount(c.partition, c.mountPoint, options);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("Exception found: " + c.device + " holds the running system's " + c.mountPoint +
                  " (" + loop->Partition(c.partition) + "): it is not a card\nstill mounted\n",
              run.output);
    // Compared by content: mounting a file system may let the kernel allocate zeros in the
    // image file's holes.
    const CommandResult compared = RunTool("cmp " + Path("before.img") + " " + card);
    EXPECT_EQ(0, compared.status) << "the card was written: " << compared.output;
  }
}

TEST_F(EndToEndSystemDisk, AnActiveSwapAreaRefusesTheDisk) {
  if (!HaveTool("mkswap") || !HaveTool("swapon")) {
    GTEST_SKIP() << "mkswap and swapon are not installed";
  }
  const std::string area = loop->Partition(2);
  ASSERT_EQ(0, RunTool("mkswap " + area).status);
  const CommandResult on = RunTool("swapon " + area);
  if (on.status != 0) {
    GTEST_SKIP() << "the kernel took no swap area: " << on.output;
  }
  swapArea = area;
  ASSERT_EQ(0, RunTool("cp --sparse=always " + card + " " + Path("before.img")).status);
  const CommandResult run = e2e::RunCardPrep({"-f", firmware, "-d", loop->Path(), "-a"});
  const bool stillOn = RunTool("grep -q '^" + area + " ' /proc/swaps").status == 0;
  EXPECT_EQ(0, RunTool("swapoff " + area).status);
  swapArea.clear();
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("Exception found: " + loop->Path() + " holds the running system's swap area " + area +
                ": it is not a card\n",
            run.output);
  EXPECT_TRUE(stillOn);
  const CommandResult compared = RunTool("cmp " + Path("before.img") + " " + card);
  EXPECT_EQ(0, compared.status) << "the card was written: " << compared.output;
}

// -i on a card with a mounted file system: it stays mounted and readable, and the report ends
// with the line that names it. A run that writes then unmounts the idle file system as before.
TEST_F(EndToEndSystemDisk, TheReportLeavesAMountedCardMounted) {
  MakeFileSystem(1);
  const std::string mountPoint = Path("mnt");
  ASSERT_EQ(0,
            RunTool("mkdir -p " + mountPoint + " && mount " + loop->Partition(1) + " " + mountPoint)
                .status);
  hostMount = mountPoint;
  const CommandResult info = e2e::RunCardPrep({"-f", firmware, "-d", loop->Path(), "-i"});
  const bool mounted = RunTool("mountpoint -q " + mountPoint).status == 0;
  const CommandResult file = RunTool("cat " + mountPoint + "/file");
  EXPECT_EQ(0, info.status);
  EXPECT_EQ(DriveLines(loop->Path(), static_cast<uint32_t>(PartitionedLoopDevice::kCardBlocks)) +
                FirmwareLines(300000, 1461) +
                "firmware partition valid = no\nmounted partitions = " + loop->Partition(1) +
                " on " + mountPoint + "\n",
            info.output);
  EXPECT_TRUE(mounted);
  EXPECT_EQ("data\n", file.output);

  const CommandResult layout = e2e::RunCardPrep({"-f", firmware, "-d", loop->Path(), "-a"});
  const bool mountedAfterLayout = RunTool("mountpoint -q " + mountPoint).status == 0;
  EXPECT_EQ(0, layout.status) << layout.output;
  EXPECT_FALSE(mountedAfterLayout);
}

}  // namespace
