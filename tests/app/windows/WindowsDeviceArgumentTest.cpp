// On Windows a -d argument longer than a letter and a colon with a '\' or '/' in it is a
// device path: "\\.\PhysicalDrive2" or an image file; anything else gives the drive letter.

#include <gtest/gtest.h>

#include <string>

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
      {"card.img", "", 'C'},
      {"g:", "", 'G'},
      {R"(g\)", "", 'G'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    CardPrepTool tool = MakeTool({"-f", "fw.sb", "-d", c.argument});
    EXPECT_EQ("", Parse(tool).error);
    EXPECT_EQ(c.path, tool.options.devicePath);
    EXPECT_EQ(c.letter, tool.options.driveLetter);
  }
}

}  // namespace
