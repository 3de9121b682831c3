/*
 * Checks where a Windows CE image goes on the card and which line announces it. The choice depends
 * on the target and the file name, and for a Kestal EBOOT also on whether a marker word is found
 * in the image's first bytes. One test varies names over a plain image, the other keeps the name
 * and moves the marker.
 */
#include "WinCePlacement.h"

#include <gtest/gtest.h>

#include <memory>

#include "CKtByteArray.h"
#include "EngineMessages.h"

namespace {

std::unique_ptr<CKtByteArray> Image(uint32_t size, int markerAt = -1) {
  auto data = std::make_unique<CKtByteArray>(size);
  // A negative position leaves the marker out; otherwise all 4 bytes have to fit, so markerAt is
  // at most size - 4.
  if (markerAt >= 0) {
    const uint8_t marker[] = {0xE9, 0x19, 0x72, 0xB1};
    data->SetBytes(marker, 4, static_cast<uint32_t>(markerAt));
  }
  return data;
}

TEST(WinCePlacement, NameRules) {
  struct Case {
    TargetKind target;
    const char* name;
    int block;  // -1: no placement
    const char* line;
  };
  // Letter case and leading directories with either slash do not matter. Kestal insists on the nb0
  // extension, while Loram accepts names that merely begin with EBOOT or NK.
  const Case cases[] = {
      {TargetKestal, "xldr.nb0", 2, engine_text::kFlashingXldr},
      {TargetKestal, "C:\\build\\Xldr.Nb0", 2, engine_text::kFlashingXldr},
      {TargetKestal, "out/eboot.nb0", 0x100, engine_text::kFlashingEboot},
      {TargetKestal, "nk.nb0", 0x500, engine_text::kFlashingNk},
      {TargetKestal, "firmware.sb", -1, nullptr},
      {TargetKestal, "eboot.bin", -1, nullptr},
      {TargetLoram, "eboot.nb0", 2, engine_text::kFlashingEboot},
      {TargetLoram, "EBOOT_NK.bin", 2, engine_text::kFlashingEboot},
      {TargetLoram, "NKBUILD/image.bin", 0x402, engine_text::kFlashingNk},
      {TargetLoram, "xldr.nb0", -1, nullptr},
      {TargetBoth, "nk.nb0", -1, nullptr},
      {TargetJq2, "xldr.nb0", -1, nullptr},
  };
  const auto data = Image(4096);
  for (const Case& c : cases) {
    const auto placement = FindWinCePlacement(c.target, c.name, *data);
    if (c.block < 0) {
      EXPECT_FALSE(placement.has_value()) << c.name;
      continue;
    }
    // ASSERT, not EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(placement.has_value()) << c.name;
    EXPECT_EQ(placement->block, static_cast<uint32_t>(c.block)) << c.name;
    EXPECT_STREQ(placement->line, c.line) << c.name;
  }
}

TEST(WinCePlacement, KestalEbootMarkerWord) {
  struct Case {
    uint32_t size;
    int markerAt;
    uint32_t block;
  };
  // The scan covers 512 words, the last one at byte 2044. A file of 1002 bytes has 250 whole
  // words, so its last one starts at 996.
  const Case cases[] = {
      {4096, 0, 2},         // first word
      {4096, 2044, 2},      // last word of the 2048 bytes scanned
      {4096, 2048, 0x100},  // beyond them
      {4096, 6, 0x100},     // not on a word boundary
      {1000, 996, 2},       // short file: its last whole word
      {1002, 997, 0x100},   // short file: the scan stops at its last whole word
      {3, -1, 0x100},       // shorter than one word
  };
  for (const Case& c : cases) {
    const auto placement =
        FindWinCePlacement(TargetKestal, "eboot.nb0", *Image(c.size, c.markerAt));
    ASSERT_TRUE(placement.has_value());
    EXPECT_EQ(placement->block, c.block) << "size " << c.size << " marker at " << c.markerAt;
  }
}

}  // namespace
