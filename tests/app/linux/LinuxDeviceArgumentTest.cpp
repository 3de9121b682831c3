// On Linux -d names a card by its device path or image file; a drive letter names nothing here
// and is refused with the way Linux names cards, before anything is opened.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EndToEndTools.h"
#include "ToolHarness.h"

namespace {

const std::string kLetterRefusal =
    "Linux names a card by its device path (-d /dev/sdb) or image file (-d card.img), not by a "
    "drive letter";

TEST(LinuxDeviceArgument, DriveLettersAreRefusedImageFilesTaken) {
  const std::vector<ValidationCase> cases = {
      {{"-f", "fw.bin", "-d", "G"}, kLetterRefusal},
      {{"-f", "fw.bin", "-d", "g:"}, kLetterRefusal},
      {{"-e", "rootfs.ext3", "-d", "G"}, kLetterRefusal},
      {{"-img", "card.bin", "-d", "a"}, kLetterRefusal},
      {{"-f", "fw.bin", "-d", "G", "-size", "64M"}, kLetterRefusal},
      {{"-e", "rootfs.ext3", "-d", "card.img"}, ""},
      {{"-img", "card.bin", "-d", "card.img"}, ""},
  };
  ExpectValidation(cases);
}

// The built program: the one line alone (no unlock warning, no wait), nothing on standard error.
TEST(LinuxDeviceArgument, TheProgramRefusesADriveLetterBeforeOpeningAnything) {
  const CommandResult run = e2e::RunCardPrep({"-f", "fw.bin", "-d", "G", "-size", "64M"});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("Exception found: " + kLetterRefusal + "\n", run.output);
}

}  // namespace
