#pragma once

// The check each platform's drive-naming test makes over its own table: the rule that tells a
// path from a drive letter, and the help lines, whose examples must be what the rule says.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KtDriveNaming.h"

struct DriveNamingCase {
  const char* argument;
  bool isPath;
  bool inHelp;  // the help lines show it as an example
};

inline void ExpectDriveNaming(const std::vector<DriveNamingCase>& cases) {
  const std::string help = drive_naming::PathUsageLines();
  for (const DriveNamingCase& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(c.isPath, drive_naming::IsPath(c.argument));
    if (c.inHelp) {
      EXPECT_NE(help.find(c.argument), std::string::npos);
    }
  }
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help.back(), '\n') << "the image size lines follow on their own line";
}
