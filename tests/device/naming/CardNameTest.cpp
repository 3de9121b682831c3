// A card's name as the command line gives it, classified once: a path as given, or a drive
// letter upper-cased from its first character.
#include <gtest/gtest.h>

#include "KtCardName.h"

namespace {

TEST(CardName, IsAPathAsGivenOrADriveLetterRaisedToUpperCase) {
  const struct {
    const char* typed;
    const char* path;  // "" for a drive letter
    char letter;       // '\0' for a path
    const char* text;
  } cases[] = {
      {"g", "", 'G', "G"},
      {"G:", "", 'G', "G"},
      {"z:", "", 'Z', "Z"},
      {"1", "", '1', "1"},  // a letter outside A to Z is the front end's to refuse
      {"\xE9", "", '\xE9', "\xE9"},
      {"g\\", "g\\", '\0', "g\\"},
      {"1:", "1:", '\0', "1:"},
      {"card.img", "card.img", '\0', "card.img"},
      {"/dev/sdb", "/dev/sdb", '\0', "/dev/sdb"},
      {"", "", '\0', ""},  // names nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const KtCardName name(c.typed);
    EXPECT_EQ(c.path[0] != '\0', name.IsPath());
    EXPECT_EQ(c.path, name.Path());
    EXPECT_EQ(c.letter, name.Letter());
    EXPECT_EQ(c.text, name.Text());
  }
  EXPECT_EQ(KtCardName("g:"), KtCardName("G"));
  EXPECT_NE(KtCardName("card.img"), KtCardName("./card.img"));
}

}  // namespace
