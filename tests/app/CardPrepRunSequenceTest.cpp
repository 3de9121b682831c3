// The run sequence's own arithmetic and the listener's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeCardName.h"
#include "FakeStorageSystem.h"
#include "KtCardOpener.h"
#include "KtPassThroughRequest.h"
#include "TempDir.h"
#include "ToolHarness.h"

namespace {

// A card in a reader that answers INQUIRY and READ CAPACITY(10), as a USB card reader does; the
// fake's medium is the card (64 blocks of 512 bytes).
class AnsweringReader : public FakeStorageSystem {
 public:
  using FakeStorageSystem::FakeStorageSystem;

  int32_t SendPassThrough(const KtStorageHandle& /*handle*/,
                          KtPassThroughRequest& request) override {
    uint8_t* data = request.DataArea();
    switch (request.Cdb()[0]) {
      case 0x12:  // INQUIRY
        std::memcpy(data + 8, "ACME    ", 8);
        std::memcpy(data + 16, "SD Reader       ", 16);
        return 0;
      case 0x25: {  // READ CAPACITY(10): last block 63, 512 bytes each
        const uint8_t reply[8] = {0, 0, 0, 63, 0, 0, 2, 0};
        std::memcpy(data, reply, sizeof reply);
        return 0;
      }
      default:
        return 5;
    }
  }
};

// Runs the tool with `options` on the fake card; what it printed and returned.
StepOutcome RunOnFakeCard(const std::vector<std::string>& options,
                          const std::shared_ptr<FakeStorageState>& state, bool answers) {
  CardPrepTool tool = MakeTool(options);
  tool.SetCardOpener(
      std::make_unique<KtCardOpener>([state, answers]() -> std::unique_ptr<KtStorageSystem> {
        if (answers) {
          return std::make_unique<AnsweringReader>(state);
        }
        return std::make_unique<FakeStorageSystem>(state);
      }));
  return Observe([&tool] { return tool.Run(); });
}

// The fake card's name: a drive letter where drive letters name cards, a device path on Linux.
const char* const kCard = FakeCardName();

const std::string kDriveLines =
    std::string("drive = ") + kCard +
    "\nremovable = yes\ndevice block size = 512 bytes\ndevice block count = 0x40\n\n"
    "firmware size = 0x3e8 bytes (0x2 blocks)\nextra blocks = 2045\n";

// -i: the card's own lines first and unchanged, then who the device says it is, if it answers:
// by SCSI pass-through (a reader on Linux), or, where the system sends no SCSI commands on a
// handle opened for reading only (Windows), from the storage stack's descriptor of the disk,
// with the very same lines.
TEST(CardPrepRunSequence, InfoShowsTheIdentityOfADeviceThatAnswers) {
  TempDir dir;
  const std::string firmware = dir.WriteFile("fw.bin", std::vector<uint8_t>(1000, 0x5A));
  const struct {
    const char* name;
    bool passThrough;
    bool descriptor;
  } cases[] = {
      {"pass-through", true, false}, {"descriptor", false, true}, {"silent", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto state = std::make_shared<FakeStorageState>();
    if (c.descriptor) {
      state->descriptor = KtStorageDescriptor{"ACME", "SD Reader", "1.00", 64 * 512, 512};
    }
    const StepOutcome run =
        RunOnFakeCard({"-i", "-f", firmware, "-d", kCard}, state, c.passThrough);
    EXPECT_EQ(0, run.result);
    std::string expected = kDriveLines + "firmware partition valid = no\n";
    if (c.passThrough || c.descriptor) {
      expected +=
          "device vendor = ACME\ndevice product = SD Reader\n"
          "device capacity = 32768 bytes (0x40 blocks of 512 bytes)\n";
    }
    EXPECT_EQ(expected, run.output);
    EXPECT_TRUE(
        std::none_of(state->calls.begin(), state->calls.end(),  // -i writes nothing
                     [](const std::string& call) { return call.rfind("WriteAt", 0) == 0; }));
  }
}

bool ChangesTheCard(const std::string& call) {
  for (const char* prefix :
       {"Lock", "Unlock", "Dismount", "DeleteLayout", "SetLayout", "WriteAt"}) {
    if (call.rfind(prefix, 0) == 0) {
      return true;
    }
  }
  return false;
}

// -i only looks: the card is opened read-only, nothing is locked, dismounted or written, and its
// mounted file systems are named after the report.
TEST(CardPrepRunSequence, InfoOpensReadOnlyAndNamesTheMountedPartitions) {
  TempDir dir;
  const std::string firmware = dir.WriteFile("fw.bin", std::vector<uint8_t>(1000, 0x5A));
  const auto state = std::make_shared<FakeStorageState>();
  state->diskUses = {{7, KtDiskUse::Kind::kMount, "/dev/sdb1", "/media/card", false},
                     {3, KtDiskUse::Kind::kMount, "/dev/sda1", "/", true},
                     {7, KtDiskUse::Kind::kMount, "/dev/sdb2", "/media/my card", false}};
  const StepOutcome run = RunOnFakeCard({"-i", "-f", firmware, "-d", kCard}, state, false);
  EXPECT_EQ(0, run.result);
  EXPECT_EQ(std::string(kDriveLines) +
                "firmware partition valid = no\n"
                "mounted partitions = /dev/sdb1 on /media/card, /dev/sdb2 on /media/my card\n",
            run.output);
  EXPECT_EQ(std::string("OpenVolume ") + kCard + " read-only", state->calls.at(0));
  EXPECT_EQ(1, state->Count("OpenPhysicalDrive 0 read-only"));
  EXPECT_TRUE(std::none_of(state->calls.begin(), state->calls.end(), ChangesTheCard))
      << testing::PrintToString(state->calls);
}

// -plan only looks as -i does: read-only, nothing locked, dismounted or written, a mounted card
// left mounted; the JSON report of -i names the mounted partitions as its lines do.
TEST(CardPrepRunSequence, PlanAndJsonReportsOpenReadOnly) {
  TempDir dir;
  const std::string firmware = dir.WriteFile("fw.bin", std::vector<uint8_t>(1000, 0x5A));
  struct Case {
    std::vector<std::string> options;
    std::string output;
  };
  const Case cases[] = {
      {{"-plan", "-raw"},
       std::string(kDriveLines) +
           "plan = direct write\nfirmware copy 1 = firmware first block 0, block count 0x2\n"},
      {{"-plan", "-json", "-raw"},
       "{\"device\": \"" + std::string(kCard) +
           "\", \"removable\": true, \"block_size\": 512, \"block_count\": 64, "
           "\"firmware\": {\"size\": 1000, \"blocks\": 2, \"extra_blocks\": 2045}, "
           "\"plan\": \"direct write\", \"entries\": [], \"fat_partitions\": [], "
           "\"firmware_copies\": [{\"ldt_block\": null, \"config_block\": null, \"first_block\": "
           "0, "
           "\"block_count\": 2}], \"extra\": null, \"writes\": [{\"what\": \"the firmware\", "
           "\"first_block\": 0, \"block_count\": 2}]}\n"},
      {{"-i", "-json"},
       "{\"device\": \"" + std::string(kCard) +
           "\", \"removable\": true, \"block_size\": 512, \"block_count\": 64, "
           "\"firmware\": {\"size\": 1000, \"blocks\": 2, \"extra_blocks\": 2045}, "
           "\"firmware_partition\": {\"valid\": false}, \"mounted_partitions\": [{\"device\": "
           "\"/dev/sdb1\", \"mount_point\": \"/media/card\"}]}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const auto state = std::make_shared<FakeStorageState>();
    state->diskUses = {{7, KtDiskUse::Kind::kMount, "/dev/sdb1", "/media/card", false}};
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"-f", firmware, "-d", kCard});
    const StepOutcome run = RunOnFakeCard(options, state, false);
    EXPECT_EQ(0, run.result);
    EXPECT_EQ(c.output, run.output);
    EXPECT_EQ(std::string("OpenVolume ") + kCard + " read-only", state->calls.at(0));
    EXPECT_TRUE(std::none_of(state->calls.begin(), state->calls.end(), ChangesTheCard))
        << testing::PrintToString(state->calls);
  }
}

// The disk that holds the system volume (here the Windows volume C:\ on the drive letter's disk)
// is refused before anything is locked, dismounted or written, with one line naming it.
TEST(CardPrepRunSequence, TheSystemDiskIsRefusedWithOneLine) {
  TempDir dir;
  const std::string firmware = dir.WriteFile("fw.bin", std::vector<uint8_t>(1000, 0x5A));
  for (const char* option : {"-a", "-i"}) {
    SCOPED_TRACE(option);
    const auto state = std::make_shared<FakeStorageState>();
    state->diskUses = {{7, KtDiskUse::Kind::kMount, "C:\\", "C:\\", true}};
    const StepOutcome run = RunOnFakeCard({option, "-f", firmware, "-d", kCard}, state, false);
    EXPECT_EQ(1, run.result);
    // A drive letter is named with its colon, a path as given.
    const std::string name = std::string(kCard) == "G" ? "G:" : kCard;
    EXPECT_EQ("Exception found: " + name + " holds the running system's C:\\: it is not a card\n",
              run.output);
    EXPECT_TRUE(std::none_of(state->calls.begin(), state->calls.end(), ChangesTheCard))
        << testing::PrintToString(state->calls);
    EXPECT_EQ(0, state->openHandles);
  }
}

// After the engine's writes the volume is dismounted once more, then "done!", then the card is
// closed (which unlocks it).
TEST(CardPrepRunSequence, PreparedCardIsDismountedThenClosed) {
  TempDir dir;
  const std::string firmware = dir.WriteFile("fw.bin", std::vector<uint8_t>(1000, 0x5A));
  const auto state = std::make_shared<FakeStorageState>();
  const StepOutcome run = RunOnFakeCard({"-raw", "-f", firmware, "-d", kCard}, state, false);
  EXPECT_EQ(0, run.result);
  EXPECT_EQ(kDriveLines + "Writing firmware...\ndone!\r\n\r\n", run.output);
  const auto& calls = state->calls;
  const auto lastWrite = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& call) {
                           return call.rfind("WriteAt", 0) == 0;
                         }).base();
  const auto dismount = std::find(lastWrite, calls.end(), "Dismount volume");
  const auto unlock = std::find(lastWrite, calls.end(), "Unlock volume");
  EXPECT_NE(calls.end(), dismount);
  EXPECT_NE(calls.end(), unlock);
  EXPECT_LT(dismount - calls.begin(), unlock - calls.begin()) << testing::PrintToString(calls);
}

}  // namespace

// A write-protected card is refused before the first write by every run that writes, whichever
// way the system tells it: IOCTL_DISK_IS_WRITABLE says so, or the system will not open the
// physical drive for writing (a USB reader's card whose switch is on: the kernel refuses the
// read-write open with EROFS). The drive is neither locked nor dismounted first; -i still
// reports on it.
TEST(CardPrepRunSequence, WriteProtectedCardIsRefusedBeforeAnyWrite) {
  TempDir dir;
  const std::string firmware = dir.WriteFile("fw.bin", std::vector<uint8_t>(1000, 0x5A));
  const struct {
    const char* name;
    bool isWritableSaysNo, driveRefusesWriting;
  } ways[] = {
      {"IsWritable says so", true, false},
      {"the drive will not open for writing", false, true},
  };
  const std::vector<std::vector<std::string>> runs = {{"-f", firmware, "-d", kCard},
                                                      {"-raw", "-f", firmware, "-d", kCard}};
  for (const auto& way : ways) {
    for (const std::vector<std::string>& options : runs) {
      SCOPED_TRACE(std::string(way.name) + ", " + options[0]);
      const auto state = std::make_shared<FakeStorageState>();
      state->writeProtected = way.isWritableSaysNo;
      state->driveRefusesWriting = way.driveRefusesWriting;
      const auto calls = [&state](const char* prefix) {
        return std::count_if(
            state->calls.begin(), state->calls.end(),
            [prefix](const std::string& call) { return call.rfind(prefix, 0) == 0; });
      };
      const StepOutcome run = RunOnFakeCard(options, state, false);
      EXPECT_EQ(1, run.result);
      EXPECT_EQ(std::string(kDriveLines) +
                    "Exception found: the card is write-protected (read-only): nothing was "
                    "written\n",
                run.output);
      EXPECT_EQ(0, calls("WriteAt") + calls("SetLayout") + calls("DeleteLayout"));
      EXPECT_EQ(0, calls("Lock drive") + calls("Dismount drive"))
          << testing::PrintToString(state->calls);
      const StepOutcome info = RunOnFakeCard({"-i", "-f", firmware, "-d", kCard}, state, false);
      EXPECT_EQ(0, info.result);
      EXPECT_EQ(0, calls("WriteAt"));
    }
  }
}

namespace {

KtListedDisk ListedDisk(const std::string& path, uint64_t number, const KtDiskTraits& traits,
                        bool medium) {
  KtListedDisk disk;
  disk.path = path;
  disk.deviceNumber = number;
  disk.medium = medium;
  disk.bytes = medium ? 64 * 512 : 0;
  disk.blockSize = 512;
  disk.traits = traits;
  return disk;
}

// -list: every disk with a medium is opened for reading only and its first block read as -i
// reads it; a disk without one, or one that cannot be opened, is left unread.
// Nothing is locked, dismounted or written.
TEST(CardPrepRunSequence, ListReadsEachCardsFirstBlockAndNothingElse) {
  const auto state = std::make_shared<FakeStorageState>();
  // The fake serves one medium behind every name: a table with a firmware partition entry.
  state->medium[446 + 4] = 0x53;
  state->medium[510] = 0x55;
  state->medium[511] = 0xAA;
  KtListedDisk card = ListedDisk("/dev/sdb", 7, {"usb", true, true, false, false}, true);
  card.vendor = "Generic";
  card.model = "STORAGE\nDEVICE";  // a maker's text never breaks the line
  card.serial = "0819";
  card.partitions = {{"/dev/sdb1", 4096, {}}, {"/dev/sdb2", 8192, {}}};
  KtListedDisk empty = ListedDisk("/dev/sdc", 9, {"usb", true, true, false, false}, false);
  KtListedDisk loop = ListedDisk("/dev/loop3", 10, {"loop", false, false, false, true}, true);
  loop.backingFile = "/tmp/card.img";
  KtListedDisk system = ListedDisk("/dev/sda", 3, {"ata", false, false, false, false}, true);
  system.partitions = {{"/dev/sda1", 4096, {}}};
  state->listedDisks = {system, empty, card, loop};
  state->diskUses = {{7, KtDiskUse::Kind::kMount, "/dev/sdb1", "/media/BOOT", false},
                     {3, KtDiskUse::Kind::kMount, "/dev/sda1", "/", true}};
  state->failures["OpenVolume /dev/sda read-only"] = -1;  // as the system's disk is refused

  const StepOutcome run = RunOnFakeCard({"-list"}, state, false);
  EXPECT_EQ(0, run.result);
  EXPECT_EQ(
      "/dev/loop3: 32.0 KiB (32768 bytes); loop of /tmp/card.img; firmware partition\n"
      "/dev/sdb: 32.0 KiB (32768 bytes); usb, removable, hot-pluggable; Generic STORAGE?DEVICE, "
      "serial 0819; firmware partition; partitions /dev/sdb1 on /media/BOOT, /dev/sdb2\n"
      "/dev/sdc: no card; usb, removable, hot-pluggable\n"
      "/dev/sda: 32.0 KiB (32768 bytes); ata; not read; partitions /dev/sda1 on /; refused: "
      "/dev/sda holds the running system's / (/dev/sda1): it is not a card\n",
      run.output);
  EXPECT_EQ(1, state->Count("OpenVolume /dev/sdb read-only"));
  EXPECT_EQ(1, state->Count("OpenVolume /dev/loop3 read-only"));
  EXPECT_EQ(1, state->Count("OpenVolume /dev/sda read-only"));  // tried, left unread
  EXPECT_EQ(0, state->Count("OpenVolume /dev/sdc read-only"));
  EXPECT_TRUE(std::none_of(state->calls.begin(), state->calls.end(), ChangesTheCard))
      << testing::PrintToString(state->calls);
  EXPECT_EQ(0, state->openHandles);

  const StepOutcome json = RunOnFakeCard({"-list", "-json"}, state, false);
  EXPECT_EQ(0, json.result);
  EXPECT_NE(std::string::npos,
            json.output.find("{\"path\": \"/dev/sdb\", \"bytes\": 32768, \"block_size\": 512, "
                             "\"transport\": \"usb\", \"removable\": true, \"hotplug\": true, "
                             "\"memory_card\": false, \"vendor\": \"Generic\", \"model\": "
                             "\"STORAGE\\nDEVICE\", \"serial\": \"0819\", \"medium\": true, "
                             "\"backing_file\": null, \"firmware_partition\": true, "))
      << json.output;
  EXPECT_NE(std::string::npos, json.output.find("\"path\": \"/dev/sdc\", \"bytes\": 0"));
  EXPECT_NE(std::string::npos,
            json.output.find("\"medium\": false, \"backing_file\": null, \"firmware_partition\": "
                             "null, \"partitions\": [], \"mounted\": [], \"system\": false, "
                             "\"refusal\": null}"));
  EXPECT_NE(std::string::npos,
            json.output.find("\"mounted\": [\"/\"], \"system\": true, \"refusal\": \"/dev/sda "
                             "holds the running system's / (/dev/sda1): it is not a card\"}]}\n"));
}

// A disk that changes while -list reads it (a loop device attached to another file, a card
// taken out) is described as it is after the read and read again; one that keeps changing is
// left unread, one that went away left out. No entry pairs one disk's description with another's
// first block.
TEST(CardPrepRunSequence, ListDescribesEachDiskAsItWasWhenRead) {
  KtListedDisk first = ListedDisk("/dev/loop3", 10, {"loop", false, false, false, true}, true);
  first.backingFile = "/tmp/a.img";
  KtListedDisk second = first;
  second.backingFile = "/tmp/b.img";
  second.bytes = 16 * 512;
  KtListedDisk card = ListedDisk("/dev/sdb", 7, {"usb", true, true, false, false}, true);
  KtListedDisk taken = card;
  taken.medium = false;
  taken.bytes = 0;
  const struct {
    const char* name;
    KtListedDisk listed;
    std::vector<std::vector<KtListedDisk>> later;
    const char* output;
    int reads;
  } cases[] = {
      {"unchanged",
       first,
       {{first}},
       "/dev/loop3: 32.0 KiB (32768 bytes); loop of /tmp/a.img; firmware partition\n",
       1},
      {"attached to another file",
       first,
       {{second}, {second}},
       "/dev/loop3: 8.0 KiB (8192 bytes); loop of /tmp/b.img; firmware partition\n",
       2},
      {"changing at every look",
       first,
       {{second}, {first}, {second}},
       "/dev/loop3: 8.0 KiB (8192 bytes); loop of /tmp/b.img; not read\n",
       3},
      {"detached", first, {{}}, "no disks found\n", 1},
      {"card taken out", card, {{taken}}, "/dev/sdb: no card; usb, removable, hot-pluggable\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto state = std::make_shared<FakeStorageState>();
    state->medium[446 + 4] = 0x53;
    state->medium[510] = 0x55;
    state->medium[511] = 0xAA;
    state->listedDisks = {c.listed};
    state->laterListings = c.later;
    const StepOutcome run = RunOnFakeCard({"-list"}, state, false);
    EXPECT_EQ(0, run.result);
    EXPECT_EQ(c.output, run.output);
    EXPECT_EQ(c.reads, state->Count("OpenVolume " + c.listed.path + " read-only"));
    EXPECT_EQ(0, state->openHandles);
  }
}

TEST(CardPrepRunSequence, ListWithNoDisksSaysSo) {
  const auto state = std::make_shared<FakeStorageState>();
  EXPECT_EQ("no disks found\n", RunOnFakeCard({"-list"}, state, false).output);
  EXPECT_EQ("{\"devices\": []}\n", RunOnFakeCard({"-l", "-json"}, state, false).output);
}

// -allow-fixed reaches the card a run opens: the fixed disk refused without it is prepared with
// it.
TEST(CardPrepRunSequence, AllowFixedLetsARunTakeAFixedDisk) {
  TempDir dir;
  const std::string firmware = dir.WriteFile("fw.bin", std::vector<uint8_t>(1000, 0x5A));
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed);
    const auto state = std::make_shared<FakeStorageState>();
    state->traits = KtDiskTraits{"ata", false, false, false, false};
    std::vector<std::string> options = {"-raw", "-f", firmware, "-d", kCard};
    if (allowed) {
      options.push_back("-allow-fixed");
    }
    const StepOutcome run = RunOnFakeCard(options, state, false);
    const std::string name = std::string(kCard) == "G" ? "G:" : kCard;
    if (allowed) {
      EXPECT_EQ(0, run.result) << run.output;
    } else {
      EXPECT_EQ(1, run.result);
      EXPECT_EQ("Exception found: " + name +
                    " is a fixed disk (ata), not a card: give -allow-fixed to prepare it all the "
                    "same\n",
                run.output);
      EXPECT_TRUE(std::none_of(state->calls.begin(), state->calls.end(), ChangesTheCard))
          << testing::PrintToString(state->calls);
    }
  }
}

}  // namespace
