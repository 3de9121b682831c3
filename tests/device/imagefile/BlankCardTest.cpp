// The card a dry run plans on when the image file does not exist yet.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CKtDevicePath.h"
#include "KtBlankCard.h"
#include "KtCardOpener.h"
#include "KtDeviceTexts.h"
#include "TempDir.h"

namespace {

TEST(KtBlankCard, ReadsZerosOfTheSizeAndRefusesEveryWrite) {
  CKtDevicePath path("./new.img", 64 << 20);
  KtBlankCard card(&path, 64 << 20);
  EXPECT_EQ(card.GetBlockSize(), 512u);
  EXPECT_EQ(card.GetBlockCount(), 0x20000u);
  std::vector<uint8_t> block(1024, 0xA5);
  card.ReadBlocks(0x1FFFE, 2, block.data());
  EXPECT_EQ(block, std::vector<uint8_t>(1024, 0));
  EXPECT_THROW(card.ReadBlocks(0x1FFFF, 2, block.data()), std::out_of_range);
  EXPECT_THROW(card.WriteBlocks(0, 1, block.data()), std::logic_error);
}

TEST(KtBlankCard, SizeOf2To32BlocksIsRefusedLikeTheImageFile) {
  CKtDevicePath path("./new.img");
  try {
    KtBlankCard card(&path, uint64_t{512} << 32);
    FAIL() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), kt::text::kCardTooLarge);
  }
  KtBlankCard largest(&path, (uint64_t{512} << 32) - 512);
  EXPECT_EQ(largest.GetBlockCount(), 0xFFFFFFFFu);
}

}  // namespace

namespace {

// A dry run on an image file not yet made plans on the blank card of its size, and the file
// stays unmade.
TEST(KtBlankCard, IsWhatADryRunOpensWhereTheImageIsStillToBeMade) {
  TempDir dir;
  const std::string path = dir.File("new.img");
  KtCardOpener opener;
  const std::unique_ptr<CKtBlockDevice> card =
      opener.Open(KtCardName(path), 64 << 20, KtCardUse::kDryRun);
  EXPECT_EQ(0x20000u, card->GetBlockCount());
  EXPECT_FALSE(card->IsWriteProtected());
  std::vector<uint8_t> block(512, 0xA5);
  EXPECT_THROW(card->WriteBlocks(0, 1, block.data()), std::logic_error);
  card->Close();
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
