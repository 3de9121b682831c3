// The row a card would take, as -plan prints it: a value from the CSV with a line break or a
// terminal's escape in it stays on its line and sends nothing to the terminal.
#include <gtest/gtest.h>

#include <string>

#include "CardValuesRecord.h"
#include "ReportFormat.h"

namespace {

TEST(CardValuesLine, ValuesStayOnTheLineWithoutControlCharacters) {
  CardValuesRecord row;
  row.row = 3;
  row.values = {{"serial", "A-3"}, {"note", "two\nlines \x1b[2J\tend"}, {"na\rme", "\x7f"}};
  EXPECT_EQ("card values row 3: serial = A-3, note = two?lines ?[2J?end, na?me = ?\n",
            report_format::CardValuesLine(row));
}

}  // namespace
