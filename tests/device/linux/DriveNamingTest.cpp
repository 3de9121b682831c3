// How -d names a card on Linux: the rule that tells a path from a drive letter (which names
// nothing here), and the help lines, whose examples must be what the rule says they are.
#include <gtest/gtest.h>

#include <string>

#include "KtDriveNaming.h"

namespace {

struct Case {
  const char* argument;
  bool isPath;
  bool inHelp;  // the help lines show it as an example
};

const Case kCases[] = {
    {"/dev/sdb", true, true},   {"/dev/mmcblk0", true, true},
    {"/dev/loop0", true, true}, {"./cards/card.img", true, true},
    {"card.img", true, true},   {"a/b", true, false},
    {"ab", true, false},        {R"(\\.\PhysicalDrive2)", true, false},
    {"G", false, false},        {"G:", false, false},
    {"g:", false, false},
};

TEST(DriveNaming, PathsAreToldFromDriveLettersAndTheHelpShowsThisPlatformsExamples) {
  const std::string help = drive_naming::PathUsageLines();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(c.isPath, drive_naming::IsPath(c.argument));
    if (c.inHelp) {
      EXPECT_NE(help.find(c.argument), std::string::npos);
    }
  }
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help.back(), '\n') << "the image size lines follow on their own line";
}

}  // namespace
