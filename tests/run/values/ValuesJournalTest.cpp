/*
 * Checks the text form of the journal in both directions. TakenLine and ResultLine turn rows into
 * tab-separated lines, and Parse turns such text back into rows, joining a result line to the row
 * taken before it. Text that breaks the format must make Parse throw a std::runtime_error whose
 * message starts with the name passed as its second argument, then the line number and the reason.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ValuesJournal.h"

namespace {

TEST(ValuesJournal, LinesReadBackAsWritten) {
  // The tab, backslash and line feed in these values would split or garble a line if written raw,
  // so they prove the escaping.
  JournalRow first{3,           "2027-01-02T10:00:00Z", 1, "/dev/sdb", "SN\t1\\x", "Ven dor", "",
                   std::nullopt};
  JournalRow second{1, "2027-01-02T10:00:01Z", 2, "card\nb.img", "", "", "P", std::nullopt};
  // TakenLine already ends its line, so the extra "\n" after it leaves an empty line; Parse must
  // pass over that and the # line.
  const std::string text = "# taken by hand\n" + values_journal::TakenLine(first) + "\n" +
                           values_journal::TakenLine(second) +
                           values_journal::ResultLine(3, "2027-01-02T10:01:00Z", true);
  EXPECT_EQ("taken\t3\t2027-01-02T10:00:00Z\t1\t/dev/sdb\tSN\\t1\\\\x\tVen dor\t\n",
            values_journal::TakenLine(first));
  // Only row 3 has a result line, so the second row keeps nullopt. Rows come back in journal
  // order, 3 before 1.
  first.result = "done";
  EXPECT_EQ((std::vector<JournalRow>{first, second}), values_journal::Parse(text, "j"));
  EXPECT_EQ("result\t2\tT\tfailed\n", values_journal::ResultLine(2, "T", false));
}

// A journal that cannot be read is never taken to leave a row free.
TEST(ValuesJournal, RefusesWhatItCannotRead) {
  const std::string taken = "taken\t1\tT\t1\td\ts\tv\tp\n";
  const struct {
    std::string text;
    const char* line;
  } cases[] = {
      {"taken\t1\tT\t1\td\ts\tv\tp", "j: line 1: the last line is cut short (no line end)"},
      {"took\t1\n", "j: line 1: not a line of the journal (neither taken nor result)"},
      {"taken\t1\tT\t1\td\ts\tv\n", "j: line 1: not a line of the journal (wrong fields)"},
      {"taken\tone\tT\t1\td\ts\tv\tp\n",
       "j: line 1: not a line of the journal (a number is not one)"},
      {"taken\t0\tT\t1\td\ts\tv\tp\n",
       "j: line 1: not a line of the journal (a number is not one)"},
      {"taken\t1\tT\t1\td\\q\ts\tv\tp\n",
       "j: line 1: not a line of the journal (an unknown \\ escape)"},
      {taken + "\n" + taken, "j: line 3: a row taken twice"},
      {"result\t1\tT\tdone\n", "j: line 1: a result for a row not taken, or a second one"},
      {taken + "result\t1\tT\tdone\nresult\t1\tT\tfailed\n",
       "j: line 3: a result for a row not taken, or a second one"},
      {taken + "result\t1\tT\tmaybe\n", "j: line 2: not a line of the journal (wrong fields)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      values_journal::Parse(c.text, "j");
      ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(c.line, error.what());
    }
  }
}

}  // namespace
