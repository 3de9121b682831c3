// Direct writes through the built program: an image (-img) or any file (-raw, with -offset and
// -skip) written at one place of the card, and nothing else.

#include <ostream>
#include <string>
#include <vector>

#include "EndToEndFixture.h"

namespace {

constexpr uint32_t kFileBytes = 100000;  // 196 blocks; 1851 extra blocks without -x

struct DirectCase {
  const char* name;
  std::vector<std::string> options;  // before "-f <file>" or "-img <file>" as the last two
  const char* fileOption;
  uint64_t skip;
  uint32_t block;  // where the file's bytes from `skip` on land
};

void PrintTo(const DirectCase& c, std::ostream* out) { *out << c.name; }

class DirectWrite : public EndToEndTest, public testing::WithParamInterface<DirectCase> {};

TEST_P(DirectWrite, FileLandsAtItsPlaceAndNothingElseIsWritten) {
  const DirectCase& c = GetParam();
  const std::vector<uint8_t> bytes = e2e::MakeFirmware(kFileBytes, 5);
  const std::string file = dir_.WriteFile("uboot.bin", bytes);
  const std::string written = dir_.WriteFile(
      "written.bin",
      std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(c.skip), bytes.end()));
  const std::string card = Path("card.img");

  std::vector<std::string> options = {"-d", card, "-size", "64M"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  options.insert(options.end(), {c.fileOption, file});
  const CommandResult run = e2e::RunCardPrep(options);
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(DriveLines(card, 0x20000) + FirmwareLines(kFileBytes, 1851) +
                "Writing firmware...\ndone!\r\n\r\n",
            run.output);

  const uint64_t length = kFileBytes - c.skip;
  if (length != 0) {
    EXPECT_EQ("", e2e::CheckFileAt(card, c.block, written));
  }
  // Whatever the file system allocated lies within the 4 KiB pages of the written blocks.
  const uint64_t first = c.block * uint64_t{e2e::kBlock} / 4096 * 4096;
  const uint64_t end = (c.block * uint64_t{e2e::kBlock} + length + 4095) / 4096 * 4096;
  for (const e2e::Extent& extent : e2e::DataExtents(card)) {
    EXPECT_TRUE(extent.offset >= first && extent.offset + extent.length <= end)
        << "written outside the file's place: " << extent.offset << "+" << extent.length;
  }
  EXPECT_EQ(uint64_t{64} << 20, std::filesystem::file_size(card));
}

const DirectCase kDirectWrites[] = {
    // At the data start a full layout would give the firmware: region 126,720 + 4.
    {"ImageAtPlannedDataStart", {}, "-img", 0, 126724},
    {"ImageWithRawFromBlockZero", {"-raw"}, "-img", 0, 0},
    {"RawOffsetAndSkip", {"-raw", "-offset", "0x400", "-skip", "0x400"}, "-f", 0x400, 2},
    {"RawOffsetDecimal", {"-raw", "-offset", "1048576"}, "-f", 0, 2048},
    // Skipping the whole file writes nothing, though the phase is announced.
    {"SkipWholeFile", {"-raw", "-skip", "100000"}, "-f", kFileBytes, 0},
};

INSTANTIATE_TEST_SUITE_P(Files, DirectWrite, testing::ValuesIn(kDirectWrites),
                         [](const testing::TestParamInfo<DirectCase>& param) {
                           return param.param.name;
                         });

}  // namespace
