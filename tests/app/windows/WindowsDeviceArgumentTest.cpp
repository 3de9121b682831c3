// On Windows a -d argument of one character or a letter and a colon gives the drive letter;
// anything else is a device path: "\\.\PhysicalDrive2" or an image file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolHarness.h"

namespace {

TEST(WindowsDeviceArgument, BackslashPathsAreDevicePathsLettersStayLetters) {
  const struct {
    const char* argument;
    const char* path;  // "" when the argument is a drive letter
    int letter;
  } cases[] = {
      {R"(\\.\PhysicalDrive2)", R"(\\.\PhysicalDrive2)", 0},
      {R"(C:\cards\card.img)", R"(C:\cards\card.img)", 0},
      {"./card.img", "./card.img", 0},
      {"card.img", "card.img", 0},
      {R"(g\)", R"(g\)", 0},
      {"g:", "", 'G'},
      {"g", "", 'G'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    CardPrepTool tool = MakeTool({"-f", "fw.sb", "-d", c.argument});
    EXPECT_EQ("", Parse(tool).error);
    ASSERT_TRUE(tool.Options().drive.has_value());
    EXPECT_EQ(c.path, tool.Options().drive->Path());
    EXPECT_EQ(c.letter, tool.Options().drive->Letter());
  }
}

// A drive letter names a card for every kind of run; -size alone wants an image file's path.
TEST(WindowsDeviceArgument, DriveLettersNameCardsButNoImageToMake) {
  const std::vector<ValidationCase> cases = {
      {{"-f", "fw.bin", "-d", "G"}, ""},
      {{"-f", "fw.bin", "-d", "g:"}, ""},
      {{"-e", "rootfs.ext3", "-d", "G"}, ""},
      {{"-img", "card.bin", "-d", "a"}, ""},
      {{"-img", "card.bin", "-d", "G"}, ""},
      {{"-f", "fw.bin", "-d", "G", "-size", "64M"},
       "-size needs a card image file given as a path with -d or -cards"},
  };
  ExpectValidation(cases);
}

}  // namespace
