#pragma once

// A fixture for the end-to-end tests: a scratch folder for card images and input files, and the
// lines the program prints for them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "EndToEndTools.h"
#include "TempDir.h"

class EndToEndTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = e2e::MissingTool(); !missing.empty()) {
      GTEST_SKIP() << missing << " is not installed; the card images cannot be judged";
    }
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }

  // A firmware file of `bytes` bytes; another seed gives other contents.
  std::string Firmware(const std::string& name, std::size_t bytes, uint32_t seed = 1) const {
    return dir_.WriteFile(name, e2e::MakeFirmware(bytes, seed));
  }

  static std::string DriveLines(const std::string& drive, uint32_t blocks) {
    char count[64];
    std::snprintf(count, sizeof count, "device block count = %#x\n\n", blocks);
    return "drive = " + drive + "\nremovable = no\ndevice block size = 512 bytes\n" + count;
  }

  static std::string FirmwareLines(uint64_t bytes, uint32_t extraBlocks) {
    char lines[128];
    std::snprintf(lines, sizeof lines,
                  "firmware size = %#x bytes (%#x blocks)\nextra blocks = %u\n",
                  static_cast<uint32_t>(bytes),
                  static_cast<uint32_t>((bytes + e2e::kBlock - 1) / e2e::kBlock), extraBlocks);
    return lines;
  }

  // The 56-byte config block the boot ROM reads, in an otherwise zero block.
  static std::vector<uint8_t> ConfigBlock(uint32_t primaryTag, uint32_t secondaryTag,
                                          uint32_t first1, uint32_t first2, uint32_t count) {
    std::vector<uint8_t> block(e2e::kBlock, 0);
    const uint32_t words[] = {0x00112233, primaryTag,   secondaryTag, 2,     0,
                              0,          primaryTag,   first1,       count, 0,
                              0,          secondaryTag, first2,       count};
    for (std::size_t i = 0; i < std::size(words); ++i) {
      for (std::size_t b = 0; b < 4; ++b) {
        block[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
      }
    }
    return block;
  }

  // Block 1 of a card for the JQ1 ROM: the LDT record pointing at the firmware.
  static std::vector<uint8_t> LdtBlock(uint32_t dataStart) {
    std::vector<uint8_t> block(e2e::kBlock, 0);
    const uint8_t record[] = {'K', 'O', 'R', 'B', 1, 0, 0, 0};
    std::copy(std::begin(record), std::end(record), block.begin());
    for (std::size_t b = 0; b < 4; ++b) {
      block[8 + b] = static_cast<uint8_t>(dataStart >> (8 * b));
    }
    return block;
  }

  std::vector<uint8_t> Block(const std::string& image, uint64_t block) const {
    return e2e::ReadBytes(image, block * e2e::kBlock, e2e::kBlock);
  }

  // A JSON report read by Python (tests/app/linux/json_report.py, with `mode` "info", "plan",
  // "verify", ...) and printed again as the text report's lines.
  std::string Reprint(const std::string& mode, const std::string& json) {
    const std::string script = std::string(CARDPREP_SOURCE_DIR) + "/tests/app/linux/json_report.py";
    const std::string file =
        dir_.WriteFile("report.json", std::vector<uint8_t>(json.begin(), json.end()));
    const CommandResult printed =
        RunTool("python3 " + ShellQuote(script) + " " + mode + " " + ShellQuote(file));
    EXPECT_EQ(0, printed.status) << printed.output;
    return printed.output;
  }

  TempDir dir_;
};
