// How -d names a card on Windows: the rule that tells a path from a drive letter, and the help
// lines, whose examples must be what the rule says they are.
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
    {R"(\\.\PhysicalDrive2)", true, true},
    {R"(C:\cards\card.img)", true, true},
    {R"(.\card.img)", true, true},
    {"./card.img", true, false},
    {"/dev/sdb", true, false},
    {"card.img", true, true},
    {"G", false, true},
    {"G:", false, true},
    {R"(g\)", true, false},
    {"1:", true, false},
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
