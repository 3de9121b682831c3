/*
 * Checks that CSV text becomes column names and rows of strings, or is refused with an exact
 * message. Each case goes through CardValuesTable::Parse, which gets the text in memory and uses
 * the file name for its messages. The accepted cases compare names and rows exactly; the refused
 * ones compare the whole error text, so rewording a message means changing this table too.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "CardValuesTable.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct ReadCase {
  const char* name;
  std::string text;
  std::vector<std::string> names;
  Rows rows;
};

TEST(CardValuesTable, ReadsRowsAsTheyWereMeant) {
  // Quoting protects commas, line breaks and doubled quotes, and a line break inside quotes keeps
  // its own form, LF or CRLF. The row of two commas gives three empty fields. The non-ASCII
  // literals are split before "che" because c is a hex digit and would otherwise be read as part
  // of the \xBC escape.
  const ReadCase cases[] = {
      {"LF",
       "serial,mac\n1001,aa:01\n1002,aa:02\n",
       {"serial", "mac"},
       {{"1001", "aa:01"}, {"1002", "aa:02"}}},
      {"CRLF, no last line end", "a,b\r\n1,2\r\n3,4", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
      {"quotes, commas and a doubled quote",
       "name,note\n\"x,y\",\"say \"\"hi\"\"\"\n",
       {"name", "note"},
       {{"x,y", "say \"hi\""}}},
      {"line breaks inside quotes",
       "a,b\n\"one\ntwo\",\"3\r\n4\"\n",
       {"a", "b"},
       {{"one\ntwo", "3\r\n4"}}},
      {"empty fields", "a,b,c\n,,\n\"\",x,\n", {"a", "b", "c"}, {{"", "", ""}, {"", "x", ""}}},
      {"non-ASCII kept byte for byte",
       "host\n\"K\xC3\xBC"
       "che-\xE6\x9D\xB1\"\n",
       {"host"},
       {{"K\xC3\xBC"
         "che-\xE6\x9D\xB1"}}},
      {"byte order mark left out", "\xEF\xBB\xBFid\n7\n", {"id"}, {{"7"}}},
      {"a quoted header name", "\"a b\",c\n1,2\n", {"a b", "c"}, {{"1", "2"}}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CardValuesTable table = CardValuesTable::Parse(c.text, "v.csv");
    EXPECT_EQ(c.names, table.names);
    EXPECT_EQ(c.rows, table.rows);
  }
}

struct RefusalCase {
  std::string text;
  const char* line;
};

TEST(CardValuesTable, RefusesWithTheFileAndTheLine) {
  const RefusalCase cases[] = {
      {"", "v.csv: line 1: no header row of column names"},
      {"a,b\n", "v.csv: line 2: no rows after the header"},
      {"a,b\r\n", "v.csv: line 2: no rows after the header"},
      {"a,,c\n1,2,3\n", "v.csv: line 1: column 2 of the header has no name"},
      {"a,b,a\n1,2,3\n", "v.csv: line 1: a second column named a"},
      {"a,b\n1,2\n3\n", "v.csv: line 3: a row of 1 fields, the header has 2"},
      {"a,b\n1,2\n\n", "v.csv: line 3: an empty line (an empty value is written \"\")"},
      {"serial\nS001\nS002\n\n", "v.csv: line 4: an empty line (an empty value is written \"\")"},
      {"serial\r\nS001\r\n\r\nS002\r\n",
       "v.csv: line 3: an empty line (an empty value is written \"\")"},
      {"a,b\n\"x\ny\",2,3\n", "v.csv: line 2: a row of 3 fields, the header has 2"},
      {"a,b\n1,2\n\"open,3\n4,5\n", "v.csv: line 3: a quoted field is not closed"},
      {"a\nab\"c\n", "v.csv: line 2: a quote inside a field that is not quoted"},
      {"a,b\n\"x\"y,2\n", "v.csv: line 2: text after the closing quote of a field"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      CardValuesTable::Parse(c.text, "v.csv");
      ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(c.line, error.what());
    }
  }
}

// An empty line is no row, whatever the number of columns: with one column it is not read as a
// row whose value is empty (a trailing blank line would give a card an empty serial number).
TEST(CardValuesTable, AnEmptyLineIsNoRowOfOneEmptyValue) {
  for (const char* text : {"serial\nS001\nS002\n\n", "serial\r\nS001\r\n\r\nS002\r\n"}) {
    SCOPED_TRACE(text);
    // Needed beside rows, because rows also stays empty when Parse throws.
    bool refused = false;
    Rows rows;
    try {
      rows = CardValuesTable::Parse(text, "v.csv").rows;
    } catch (const std::runtime_error&) {
      refused = true;
    }
    // Accepts either outcome, a refusal or just the two real rows. What must not happen is a third
    // row holding an empty value; the exact refusal messages are checked in the test above.
    EXPECT_TRUE(refused || rows == (Rows{{"S001"}, {"S002"}}));
  }
  // A value that is empty on purpose is quoted.
  EXPECT_EQ((Rows{{"S001"}, {""}}), CardValuesTable::Parse("serial\nS001\n\"\"\n", "v.csv").rows);
}

}  // namespace
