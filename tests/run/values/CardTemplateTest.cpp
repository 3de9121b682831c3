/*
 * Checks how text with names in braces is parsed, rendered and refused. Parsing happens in the
 * CardTemplate constructor, so brace errors show up there, with the file name and line; Render
 * then asks a callback for the value of each name. Whether a name is known is a separate check,
 * made when CardValues is built from a table and its templates.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "CardTemplate.h"
#include "CardValues.h"
#include "CardValuesTable.h"

namespace {

// Wraps the name in angle brackets, so the rendered text shows which name was looked up and where
// its value went.
std::string Value(const std::string& name) { return "<" + name + ">"; }

TEST(CardTemplate, ReplacesNamesAndKeepsTheRest) {
  // Names are listed once, in order of first use: {a}{b}{a} renders three values but lists a and
  // b. In {{{x}}} the outer pairs give single braces and the inner {x} is the name, hence {<x>}.
  // Empty braces count as a name of no characters.
  const struct {
    const char* text;
    const char* rendered;
    std::vector<std::string> names;
  } cases[] = {
      {"", "", {}},
      {"plain\r\ntext\n", "plain\r\ntext\n", {}},
      {"serial={serial}\n", "serial=<serial>\n", {"serial"}},
      {"{a}{b}{a}", "<a><b><a>", {"a", "b"}},
      {"{{literal}} {{{x}}}", "{literal} {<x>}", {"x"}},
      {"{host name}", "<host name>", {"host name"}},
      {"{}", "<>", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const CardTemplate text(c.text, "t.ini");
    EXPECT_EQ(c.rendered, text.Render(Value));
    EXPECT_EQ(c.names, text.Names());
  }
}

TEST(CardTemplate, RefusesBracesThatDoNotPair) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"a\n{open", "t.ini: line 2: a '{' is not closed on its line (write {{ for a '{')"},
      {"{a\n}", "t.ini: line 1: a '{' is not closed on its line (write {{ for a '{')"},
      {"{a{b}}", "t.ini: line 1: a '{' is not closed on its line (write {{ for a '{')"},
      {"x\ny\nz}", "t.ini: line 3: a '}' that closes nothing (write }} for a '}')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      const CardTemplate text(c.text, "t.ini");
      // ADD_FAILURE records the failure and goes on, so the remaining cases still run; FAIL would
      // return from the test.
      ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(c.line, error.what());
    }
  }
}

// Names are checked once, against the header and the built-ins, before any card.
TEST(CardTemplate, UnknownNamesRefuseTheValues) {
  const CardValuesTable table = CardValuesTable::Parse("serial,mac\n1,2\n", "u.csv");
  const auto make = [&](const char* text) {
    std::vector<CardValues::Template> templates{{CardTemplate(text, "t.ini"), "t.ini"}};
    CardValues values(table, "u.csv", std::move(templates), "u.csv.used");
  };
  EXPECT_NO_THROW(make("{serial}{mac}{card_index}{card_serial}{card_vendor}{card_product}{time}"));
  try {
    // Names are case-sensitive: {serial} matches the column and {Serial} does not, so the message
    // names only the second.
    make("{serial} {Serial}");
    ADD_FAILURE() << "not refused";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ("t.ini: {Serial} is neither a column of u.csv nor a built-in name", error.what());
  }
}

}  // namespace
