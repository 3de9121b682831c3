// The card opener and symbolic links: an image file is created new, never through a link, and
// a link the run did not make is never removed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ImageFileFixture.h"
#include "KtCardOpener.h"

namespace {

class LinuxCardOpener : public ImageFileFixture {};

TEST_F(LinuxCardOpener, ALinkToNothingIsRefusedAndLeftAlone) {
  const std::string link = dir.File("dangling.img");
  ASSERT_EQ(0, ::symlink("missing/x.img", link.c_str()));
  const std::string refused = "cannot create image file " + link + ": File exists";
  EXPECT_EQ(refused, OpenRefusal(link, 16 << 20, KtCardUse::kWrite));
  EXPECT_EQ(refused, OpenRefusal(link, 16 << 20, KtCardUse::kDryRun));
  EXPECT_TRUE(OpenRefusal(link, 16 << 20, KtCardUse::kReport).starts_with("cannot open " + link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

// A dry run is refused as the run is where a file stands in the way of the image's folder.
TEST_F(LinuxCardOpener, ADryRunIsRefusedWhereTheFolderIsAFile) {
  const std::string notFolder = MakeImage("plain", 512) + "/c.img";
  EXPECT_TRUE(OpenRefusal(notFolder, 16 << 20, KtCardUse::kDryRun)
                  .starts_with("cannot open " + notFolder + ": Not a directory"));
  EXPECT_EQ(OpenRefusal(notFolder, 16 << 20, KtCardUse::kWrite),
            OpenRefusal(notFolder, 16 << 20, KtCardUse::kDryRun));
}

}  // namespace
