// The card a dry run plans on when the image file does not exist yet.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "CKtDevicePath.h"
#include "KtBlankCard.h"
#include "KtDeviceTexts.h"

namespace {

TEST(KtBlankCard, ReadsZerosOfTheSizeAndRefusesEveryWrite) {
  // 64 << 20 bytes are 67108864, or 0x20000 blocks of 512, so the last block is 0x1FFFF.
  CKtDevicePath path("./new.img", 64 << 20);
  KtBlankCard card(&path, 64 << 20);
  EXPECT_EQ(card.GetBlockSize(), 512u);
  EXPECT_EQ(card.GetBlockCount(), 0x20000u);
  // Filled with another value first, so that the zeros can come from the read alone.
  std::vector<uint8_t> block(1024, 0xA5);
  card.ReadBlocks(0x1FFFE, 2, block.data());
  EXPECT_EQ(block, std::vector<uint8_t>(1024, 0));
  EXPECT_THROW(card.ReadBlocks(0x1FFFF, 2, block.data()), std::out_of_range);
  // Block 0 is on the card, so this refusal is about writing and not about the range.
  EXPECT_THROW(card.WriteBlocks(0, 1, block.data()), std::logic_error);
}

TEST(KtBlankCard, SizeOf2To32BlocksIsRefusedLikeTheImageFile) {
  CKtDevicePath path("./new.img");
  try {
    // The 64-bit operand is needed because an int cannot be shifted by 32. The result is 2^32
    // blocks, one more than a 32-bit count can hold; one block less, below, is accepted.
    KtBlankCard card(&path, uint64_t{512} << 32);
    FAIL() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), kt::text::kCardTooLarge);
  }
  KtBlankCard largest(&path, (uint64_t{512} << 32) - 512);
  EXPECT_EQ(largest.GetBlockCount(), 0xFFFFFFFFu);
}

}  // namespace
