#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardPrepTool.h"
#include "ToolHarness.h"

namespace {

// A card name this platform accepts, and what it says of a drive letter.
#ifdef _WIN32
const std::string kCard = "G";
const std::string kLetterRefusal;  // drive letters name cards
#else
const std::string kCard = "card.img";
const std::string kLetterRefusal =
    "Linux names a card by its device path (-d /dev/sdb) or image file (-d card.img), not by a "
    "drive letter";
#endif

TEST(CardPrepValidate, RefusesOptionsThatCannotMakeARun) {
  struct Case {
    std::vector<std::string> options;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {{"-f", "fw.bin", "-d", "G"}, kLetterRefusal},
      {{"-f", "fw.bin", "-d", "g:"}, kLetterRefusal},
      {{"-e", "rootfs.ext3", "-d", "G"}, kLetterRefusal},
      {{"-img", "card.bin", "-d", "a"}, kLetterRefusal},
      {{"-e", "rootfs.ext3", "-d", kCard}, ""},
      {{"-img", "card.bin", "-d", kCard}, ""},
      {{"-f", "fw.bin", "-d", "card.img", "-size", "64M"}, ""},
      {{"-f", "fw.bin", "-d", "/dev/sdb"}, ""},
      {{"-f", "fw.bin", "-d", "./card.img", "-size", "64M"}, ""},
      {{"-size", "64M", "-f", "fw.bin", "-d", "./card.img"}, ""},
      {{"-d", "G"}, "empty filename"},
      {{"-f", "", "-d", "G"}, "empty filename"},
      {{"-d", "/dev/sdb"}, "empty filename"},
      {{"-f", "fw.bin"}, "invalid drive letter"},
      {{"-f", "fw.bin", "-d", "1"}, "invalid drive letter"},
      {{"-f", "fw.bin", "-d", "@"}, "invalid drive letter"},
      {{"-f", "fw.bin", "-d", "["}, "invalid drive letter"},
      {{"-f", "fw.bin", "-d", "\xE9"}, "invalid drive letter"},
      {{"-f", "fw.bin", "-d", "/dev/sdb", "-d", "1"}, "invalid drive letter"},
      {{"-f", "fw.bin", "-d", "G", "-size", "64M"},
       kLetterRefusal.empty() ? "-size needs a card image file given as a path with -d"
                              : kLetterRefusal},
      // -x: -1 means not given; the rest must stay below 2 GiB of kilobytes.
      {{"-f", "fw.bin", "-d", kCard, "-x", "-1"}, ""},
      {{"-f", "fw.bin", "-d", kCard, "-x", "0"}, ""},
      {{"-f", "fw.bin", "-d", kCard, "-x", "2097151"}, ""},
      {{"-f", "fw.bin", "-d", kCard, "-x", "-2"},
       "invalid extra kilobytes, -x needs a value from -1 to 2097151"},
      {{"-f", "fw.bin", "-d", kCard, "-x", "2097152"},
       "invalid extra kilobytes, -x needs a value from -1 to 2097151"},
      {{"-f", "fw.bin", "-d", kCard, "-x", "0xFFFFFFFF"},
       "invalid extra kilobytes, -x needs a value from -1 to 2097151"},
      {{"-f", "fw.bin", "-d", kCard, "-x", "99999", "-x", "5"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    CardPrepTool tool = MakeTool(c.options);
    const StepOutcome outcome = ParseAndValidate(tool);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.output, "");
  }
}

}  // namespace
