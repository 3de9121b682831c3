// The record -log appends for each card: one JSON line, its time in UTC.
#include <gtest/gtest.h>

#include <optional>

#include "RunLogLine.h"

namespace {

TEST(RunLogLine, TimesAreUtcInIso8601) {
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1797370807, "2026-12-15T21:40:07Z"},
      {4102444799, "2099-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, run_log::UtcTime(c.seconds));
  }
}

// A record as a factory keeps it: one line, every field named, the unknown ones null.
TEST(RunLogLine, ARecordIsOneJsonLine) {
  CardRecord record;
  record.device = "/dev/sdb";
  record.vendor = "Generic";
  record.bytes = 67108864;
  record.plan = CardPlan{};
  record.plan->kind = CardPlan::Kind::FullLayout;
  record.plan->entries = {{0, 0x0b, 256, 1000}};
  record.done = true;
  record.seconds = 1.5;
  record.bytesWritten = 4096;
  record.bytesReadBack = 4096;
  EXPECT_EQ(
      "{\"time\": \"1970-01-01T00:00:00Z\", \"version\": \"1.7.3.001\", \"device\": \"/dev/sdb\", "
      "\"identity\": {\"vendor\": \"Generic\", \"product\": null, \"serial\": null}, \"bytes\": "
      "67108864, \"inputs\": {\"firmware\": {\"path\": \"fw.bin\", \"bytes\": 300, \"sha256\": "
      "\"ab\"}, \"extra_image\": null}, \"plan\": {\"kind\": \"full layout\", \"entries\": "
      "[{\"slot\": 0, \"type\": 11, \"first_block\": 256, \"block_count\": 1000}]}, \"result\": "
      "\"done\", \"message\": null, \"seconds\": 1.500, \"bytes_written\": 4096, "
      "\"bytes_read_back\": 4096}\n",
      run_log::Line(record, InputRecord{"fw.bin", 300, "ab"}, std::nullopt, 0));
}

// A -verify record: its mode after the version, its result and the regions that differ
// (those that match or are only in use are left out), and nothing written or read back.
TEST(RunLogLine, AVerifyRecordSaysItsModeAndTheRegionsThatDiffer) {
  CardRecord record;
  record.device = "card.img";
  record.bytes = 1024;
  record.verify = true;
  RegionCheck same{"the firmware", 10, 4, std::nullopt, false};
  RegionCheck inUse{"the first FAT partition", 256, 100, std::nullopt, true};
  RegionCheck differs{"the config block", 8, 1, 8, false};
  record.checks = std::vector<RegionCheck>{same, inUse, differs};
  record.seconds = 0.25;
  EXPECT_EQ(
      "{\"time\": \"1970-01-01T00:00:00Z\", \"version\": \"1.7.3.001\", \"mode\": \"verify\", "
      "\"device\": \"card.img\", \"identity\": {\"vendor\": null, \"product\": null, \"serial\": "
      "null}, \"bytes\": 1024, \"inputs\": {\"firmware\": null, \"extra_image\": null}, \"plan\": "
      "null, \"result\": \"differs\", \"differing_regions\": [{\"name\": \"the config block\", "
      "\"first_block\": 8, \"first_difference\": 8}], \"message\": null, \"seconds\": 0.250}\n",
      run_log::Line(record, std::nullopt, std::nullopt, 0));
  record.done = true;
  record.checks = std::vector<RegionCheck>{same, inUse};
  EXPECT_NE(std::string::npos, run_log::Line(record, std::nullopt, std::nullopt, 0)
                                   .find("\"result\": \"matches\", \"differing_regions\": []"));
  record.done = false;
  record.checks.reset();
  record.message = "cannot open card.img";
  EXPECT_NE(std::string::npos, run_log::Line(record, std::nullopt, std::nullopt, 0)
                                   .find("\"result\": \"failed\", \"differing_regions\": []"));
}

}  // namespace
