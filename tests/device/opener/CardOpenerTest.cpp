// The card opener: what a name is, and the image file -size asks for, which it creates for a
// run that writes and takes back when the run ends before anything reached it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ImageFileFixture.h"
#include "KtCardOpener.h"

namespace {

class CardOpener : public ImageFileFixture {};

// The file made for a run stays when the run wrote to it or got as far as closing its card (a
// run that had nothing to write still succeeded); it goes when the run failed before writing.
TEST_F(CardOpener, ACreatedImageStaysOnlyWhenTheRunWroteOrEnded) {
  const struct {
    const char* what;
    bool write;
    bool close;
    bool stays;
  } cases[] = {
      {"refused before any write", false, false, false},
      {"failed after a write", true, false, true},
      {"ended without writing", false, true, true},
      {"ended after writing", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("new.img");
    std::filesystem::remove(path);
    {
      KtCardOpener opener;
      const std::unique_ptr<CKtBlockDevice> card =
          opener.Open(KtCardName(path), 1 << 20, KtCardUse::kWrite);
      EXPECT_TRUE(std::filesystem::exists(path));
      if (c.write) {
        const std::vector<uint8_t> block(512, 0x5A);
        card->WriteBlock(3, block.data());
      }
      if (c.close) {
        card->Close();
      }
    }
    EXPECT_EQ(c.stays, std::filesystem::exists(path));
  }
}

// A file that was there before the run is the user's: it stays, whatever becomes of the run.
TEST_F(CardOpener, AnImageThatWasThereIsNeverRemoved) {
  const std::string path = MakeImage("card.img", 1 << 20);
  {
    KtCardOpener opener;
    const std::unique_ptr<CKtBlockDevice> card =
        opener.Open(KtCardName(path), 1 << 20, KtCardUse::kWrite);
    EXPECT_TRUE(card->IsImageFile());
  }
  EXPECT_EQ(uint64_t{1} << 20, std::filesystem::file_size(path));
}

// A dry run and a report create nothing: the report cannot open what is not there, and a dry
// run refuses, with the run's own line, an image the run could not create.
TEST_F(CardOpener, OnlyARunThatWritesCreatesTheImage) {
  const std::string path = dir.File("new.img");
  EXPECT_TRUE(OpenRefusal(path, 1 << 20, KtCardUse::kReport).starts_with("cannot open " + path));
  const std::string inMissingFolder = dir.File("nodir") + "/c.img";
  const std::string refusal = OpenRefusal(inMissingFolder, 1 << 20, KtCardUse::kDryRun);
  EXPECT_TRUE(refusal.starts_with("cannot create image file " + inMissingFolder + ": ")) << refusal;
  EXPECT_EQ(refusal, OpenRefusal(inMissingFolder, 1 << 20, KtCardUse::kWrite));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(dir.File("nodir")));
}

}  // namespace
