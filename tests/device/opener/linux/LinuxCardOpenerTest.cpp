// The card opener and symbolic links: an image file is created new, never through a link, and
// a link the run did not make is never removed; a link, dangling or not, names the card its
// target names.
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

// What a name is, and which card: every link leads to what its target is, whether the target
// is there or not, and two names of one file share its key. The names are relative to the
// test's folder, as a user in it would type them.
TEST_F(LinuxCardOpener, ALinkNamesWhatItsTargetNames) {
  using Kind = KtCardIdentity::Kind;
  MakeImage("card.img", 1 << 20);
  std::filesystem::create_directory(dir.File("sub"));
  std::filesystem::create_directory(dir.File("folder"));
  const struct {
    const char* link;
    const char* target;
  } links[] = {
      {"to-card", "card.img"}, {"to-new", "new.img"},      {"sub/up", "../new.img"},
      {"chain", "sub/up"},     {"sub/card", "../to-card"}, {"loop-a", "loop-b"},
      {"loop-b", "loop-a"},    {"to-folder", "folder"},
  };
  for (const auto& l : links) {
    std::filesystem::create_symlink(l.target, dir.File(l.link));
  }
  const std::string absoluteNew = dir.File("new.img");
  std::filesystem::create_symlink(absoluteNew, dir.File("absolute-new"));
  const struct {
    const char* name;
    Kind kind;
    const char* sameAs;  // a name of the same card, or nullptr
  } cases[] = {
      {"card.img", Kind::kImageFile, "./card.img"},
      {"to-card", Kind::kImageFile, "card.img"},
      {"sub/card", Kind::kImageFile, "card.img"},
      {"new.img", Kind::kMissing, "./sub/../new.img"},
      {"to-new", Kind::kMissing, "new.img"},
      {"absolute-new", Kind::kMissing, "new.img"},
      {"sub/up", Kind::kMissing, "new.img"},
      {"chain", Kind::kMissing, "to-new"},
      {"folder", Kind::kOther, "to-folder"},
      {"card.img/x.img", Kind::kOther, nullptr},  // not reachable: not missing
      {"loop-a", Kind::kOther, nullptr},
  };
  const std::string folder = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.Path());
  KtCardOpener opener;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KtCardIdentity identity = opener.Identify(KtCardName(c.name));
    EXPECT_EQ(c.kind, identity.kind);
    if (c.sameAs != nullptr) {
      EXPECT_EQ(opener.Identify(KtCardName(c.sameAs)).key, identity.key);
    }
  }
  EXPECT_NE(opener.Identify(KtCardName("card.img")).key,
            opener.Identify(KtCardName("new.img")).key);
  EXPECT_NE(opener.Identify(KtCardName("new.img")).key,
            opener.Identify(KtCardName("other.img")).key);
  EXPECT_EQ(opener.Identify(KtCardName("g")).key, opener.Identify(KtCardName("G:")).key);
  std::filesystem::current_path(folder);
}

}  // namespace
