// How -d names a card on Windows: the rule that tells a path from a drive letter, and the help
// lines, whose examples must be what the rule says they are.
#include <gtest/gtest.h>

#include <vector>

#include "DriveNamingCheck.h"

namespace {

const std::vector<DriveNamingCase> kCases = {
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
  ExpectDriveNaming(kCases);
}

}  // namespace
