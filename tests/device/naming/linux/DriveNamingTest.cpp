// How -d names a card on Linux: the rule that tells a path from a drive letter (which names
// nothing here), and the help lines, whose examples must be what the rule says they are.
#include <gtest/gtest.h>

#include <vector>

#include "DriveNamingCheck.h"

namespace {

const std::vector<DriveNamingCase> kCases = {
    {"/dev/sdb", true, true},   {"/dev/mmcblk0", true, true},
    {"/dev/loop0", true, true}, {"./cards/card.img", true, true},
    {"card.img", true, true},   {"a/b", true, false},
    {"ab", true, false},        {R"(\\.\PhysicalDrive2)", true, false},
    {"G", false, false},        {"G:", false, false},
    {"g:", false, false},
};

TEST(DriveNaming, PathsAreToldFromDriveLettersAndTheHelpShowsThisPlatformsExamples) {
  ExpectDriveNaming(kCases);
}

}  // namespace
