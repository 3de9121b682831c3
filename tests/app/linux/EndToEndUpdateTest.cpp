// In-place updates through the built program: a card laid out earlier gets a new firmware and a
// new extra image inside its existing partitions; block 0 and the FAT partition stay as they were.

#include <string>
#include <vector>

#include "EndToEndFixture.h"

namespace {

constexpr uint32_t kCard64 = 0x20000;
const std::string kDone = "done!\r\n\r\n";

class InPlaceUpdate : public EndToEndTest {
 protected:
  // A 64 MiB card laid out for the default target with a 300,000-byte firmware, and `options`.
  void LayOut(const std::vector<std::string>& options) {
    std::vector<std::string> all = {"-f", Firmware("first.sb", 300000), "-d", card_, "-size",
                                    "64M"};
    all.insert(all.end(), options.begin(), options.end());
    const CommandResult run = e2e::RunCardPrep(all);
    ASSERT_EQ(0, run.status) << run.output;
    blockZero_ = Block(card_, 0);
    fatStart_ = e2e::ReadBytes(card_, 256 * e2e::kBlock, 0x200000);
  }

  void ExpectMbrAndFatUntouched() const {
    EXPECT_EQ(blockZero_, Block(card_, 0));
    EXPECT_EQ(fatStart_, e2e::ReadBytes(card_, 256 * e2e::kBlock, 0x200000))
        << "the FAT partition was written";
  }

  const std::string card_ = Path("card.img");
  std::vector<uint8_t> blockZero_;
  std::vector<uint8_t> fatStart_;
};

// A 200,000-byte firmware: 391 blocks; without -x 1656 extra blocks (to the next MiB).
TEST_F(InPlaceUpdate, FirmwareGoesIntoTheExistingPartition) {
  ASSERT_NO_FATAL_FAILURE(LayOut({}));
  const std::string firmware = Firmware("second.sb", 200000, 2);
  const CommandResult run = e2e::RunCardPrep({"-f", firmware, "-d", card_});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(DriveLines(card_, kCard64) + FirmwareLines(200000, 1656) +
                "Writing LDT...\nWriting firmware...\n" + kDone,
            run.output);

  ExpectMbrAndFatUntouched();
  EXPECT_EQ("", e2e::CheckFileAt(card_, 126724, firmware));
  EXPECT_EQ(LdtBlock(126724), Block(card_, 1));
  EXPECT_EQ(ConfigBlock(1, 2, 126724, 126724, 391), Block(card_, 126720));
  EXPECT_EQ("", e2e::CheckFatVolume(card_, 256, 126464, "WinCE_1"));
}

// Both copies go where a full layout puts them, and the config block describes them.
TEST_F(InPlaceUpdate, RedundantLayoutGetsBothCopiesAndItsConfigBlock) {
  ASSERT_NO_FATAL_FAILURE(LayOut({"-redundant_boot"}));
  const std::string firmware = Firmware("second.sb", 200000, 2);
  const CommandResult run = e2e::RunCardPrep({"-f", firmware, "-d", card_, "-redundant_boot"});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(
      DriveLines(card_, kCard64) + FirmwareLines(200000, 1656) + "Writing firmware...\n" + kDone,
      run.output);

  ExpectMbrAndFatUntouched();
  EXPECT_EQ("", e2e::CheckFileAt(card_, 126209, firmware));
  EXPECT_EQ("", e2e::CheckFileAt(card_, 126209 + 391, firmware));
  EXPECT_EQ(ConfigBlock(0x50, 0x60, 126209, 126209 + 391, 391), Block(card_, 126208));
}

TEST_F(InPlaceUpdate, FirmwareAndExtraImageTogether) {
  const std::string first = e2e::MakeExt3(Path("first.ext3"), 4, "first\n");
  ASSERT_NO_FATAL_FAILURE(LayOut({"-a", "-e", first}));
  const std::string firmware = Firmware("second.sb", 200000, 2);
  const std::string second = e2e::MakeExt3(Path("second.ext3"), 4, "second, longer\n");
  const CommandResult run = e2e::RunCardPrep({"-f", firmware, "-e", second, "-d", card_});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(DriveLines(card_, kCard64) + FirmwareLines(200000, 1656) +
                "Writing LDT...\nWriting firmware...\nWriting Extra Data ...\n"
                "write 25%\rwrite 50%\rwrite 75%\rwrite 100%\r" +
                kDone,
            run.output);

  ExpectMbrAndFatUntouched();
  EXPECT_EQ("", e2e::CheckFileAt(card_, 118532, firmware));
  EXPECT_EQ("", e2e::CheckFileAt(card_, 120832, second));
  EXPECT_EQ("", e2e::CheckExt3(card_, 120832, 8192));
}

TEST_F(InPlaceUpdate, ExtraImageAlone) {
  const std::string first = e2e::MakeExt3(Path("first.ext3"), 4, "first\n");
  ASSERT_NO_FATAL_FAILURE(LayOut({"-a", "-e", first}));
  const std::vector<uint8_t> firmwareBefore =
      e2e::ReadBytes(card_, 118528 * uint64_t{e2e::kBlock}, 2051 * 512);
  const std::string second = e2e::MakeExt3(Path("second.ext3"), 4, "second\n");
  const CommandResult run = e2e::RunCardPrep({"-e", second, "-d", card_});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(DriveLines(card_, kCard64) +
                "Writing Extra Data ...\nwrite 25%\rwrite 50%\rwrite 75%\rwrite 100%\r" + kDone,
            run.output);
  ExpectMbrAndFatUntouched();
  EXPECT_EQ(firmwareBefore, e2e::ReadBytes(card_, 118528 * uint64_t{e2e::kBlock}, 2051 * 512));
  EXPECT_EQ("", e2e::CheckFileAt(card_, 120832, second));
  EXPECT_EQ("", e2e::CheckExt3(card_, 120832, 8192));
}

// A card laid out for JQ1 has its FAT partition at block 256 and so no room for an update: the
// program says so and ends without failure, the card as it was.
TEST_F(InPlaceUpdate, NoRoomMessageEndsWithStatusZero) {
  ASSERT_NO_FATAL_FAILURE(LayOut({"-JQ1"}));
  const std::string before = e2e::Fingerprint(card_);
  const CommandResult run = e2e::RunCardPrep({"-f", Path("first.sb"), "-d", card_, "-JQ1"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(DriveLines(card_, kCard64) + FirmwareLines(300000, 1461) +
                "\nThe firmware is larger than the space currently allocated for it, or there is "
                "not already a "
                "firmware partition. You may run this tool again with the -always-format option to "
                "reformat the "
                "entire disk. But, this will erase the FAT partition. Please remember to back up "
                "the drive "
                "contents before formatting.\n",
            run.output);
  EXPECT_EQ(before, e2e::Fingerprint(card_)) << "the card changed";
}

}  // namespace
