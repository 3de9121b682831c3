/*
 * Pins down how FAT names are derived, refused, stored and compared, by checking results against
 * literal tables and byte offsets. Short names are compared as 11 blank-padded characters, so
 * padding and the split between base and extension are checked along with the letters. Most
 * derived names take the route a lone file would: the plain short name if there is one, else a
 * generated name with nothing taken. The other tests call the refusal, the long-name entry layout
 * and the compare key directly, and share no state.
 */
#include "FatNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using fat_names::kLowerBase;
using fat_names::kLowerExtension;
using fat_names::ShortName;

std::string Text(const ShortName& name) { return std::string(name.begin(), name.end()); }

// Copies name.size() characters without checking the length, so `text` must hold at least 11:
// "LONGFI~" plus one digit plus "TXT" is exactly that.
ShortName Name(const std::string& text) {
  ShortName name;
  std::copy_n(text.begin(), name.size(), name.begin());
  return name;
}

// The entry name a folder gives `name` when nothing else is in it.
fat_names::EntryName Named(const std::string& name) {
  if (const std::optional<fat_names::EntryName> plain = fat_names::AsShortName(name)) {
    return *plain;
  }
  // Nothing counts as taken, so a numeric tail here stays at ~1.
  return fat_names::Generated(name, [](const ShortName&) { return false; });
}

struct NameCase {
  const char* name;
  const char* shortName;  // 11 characters, base and extension padded with blanks
  // Whether the name must also be stored in long-name entries because the short name and case bits
  // cannot give it back.
  bool longName;
  uint8_t caseBits;
};

TEST(FatNames, ShortNamesLongNameEntriesAndCaseBitsAsWindowsWritesThem) {
  // In the tailed rows the extension comes from behind the last dot, other dots and blanks drop
  // out, and the base is cut to six characters before "~1": "my.file.name.txt" gives MYFILENAME,
  // then MYFILE~1 and TXT. A character that does not fit becomes one '_' however many UTF-8 bytes
  // it has, so six bytes for two characters give "__~1".
  const NameCase cases[] = {
      // Short names as they stand: upper case needs nothing, all-lower parts their case bit.
      {"SERIAL.TXT", "SERIAL  TXT", false, 0},
      {"serial.txt", "SERIAL  TXT", false, kLowerBase | kLowerExtension},
      {"README.txt", "README  TXT", false, kLowerExtension},
      {"readme.TXT", "README  TXT", false, kLowerBase},
      {"makefile", "MAKEFILE   ", false, kLowerBase},
      {"12345678.123", "12345678123", false, 0},
      {"a1$%'-_@.~`!", "A1$%'-_@~`!", false, kLowerBase},
      {"x", "X          ", false, kLowerBase},
      // Mixed case in a part: the short name, and the long name as given.
      {"ReadMe.txt", "README  TXT", true, 0},
      {"Makefile", "MAKEFILE   ", true, 0},
      {"readme.Txt", "README  TXT", true, 0},
      // Longer, more dots, spaces, characters a short name cannot hold: a numeric tail.
      {"longfilename.txt", "LONGFI~1TXT", true, 0},
      {"file.html", "FILE~1  HTM", true, 0},
      {"my.file.name.txt", "MYFILE~1TXT", true, 0},
      {"x.tar.gz", "XTAR~1  GZ ", true, 0},
      {".bashrc", "BASHRC~1   ", true, 0},
      {"Unit Settings.ini", "UNITSE~1INI", true, 0},
      {"a+b.txt", "A_B~1   TXT", true, 0},
      {"[x];y=z,w", "_X__Y_~1   ", true, 0},
      {"\xC3\x9Cn\xC3\xAF"
       "code.txt",
       "_N_COD~1TXT", true, 0},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "__~1    TXT", true, 0},
      {"a.b c", "A~1     BC ", true, 0},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fat_names::EntryName named = Named(c.name);
    EXPECT_EQ(c.shortName, Text(named.shortName));
    EXPECT_EQ(c.longName, named.longName);
    EXPECT_EQ(c.caseBits, named.caseBits);
  }
}

TEST(FatNames, TheNumericTailTakesTheFirstFreeNumberAndCutsTheBaseToFit) {
  std::set<ShortName> taken;
  // With ~1 to ~9 taken the first free number has two digits, so the base gives up a letter:
  // LONGF~10 is again eight characters.
  for (int number = 1; number <= 9; ++number) {
    taken.insert(Name("LONGFI~" + std::to_string(number) + "TXT"));
  }
  // Captures `taken` by reference, so the name inserted below is seen by the second call.
  const auto isTaken = [&](const ShortName& name) { return taken.count(name) != 0; };
  EXPECT_EQ("LONGF~10TXT", Text(fat_names::Generated("longfilename.txt", isTaken).shortName));
  taken.insert(Name("LONGF~10TXT"));
  EXPECT_EQ("LONGF~11TXT", Text(fat_names::Generated("longfilename.txt", isTaken).shortName));
}

TEST(FatNames, RefusesWhatNoFatNameCanHold) {
  const std::string longest(255, 'n');
  // Shows that the limit counts UTF-16 units: 253 letters plus this make 255 and pass, 254 plus
  // this make 256 and are refused.
  const std::string wide = "\xF0\x9F\x98\x80";  // two UTF-16 units
  const std::string kDevice =
      "Windows keeps the name for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)";
  struct Case {
    std::string name;
    // Empty when the name is accepted, else the exact message.
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"serial.txt", std::nullopt},
      {"Unit Settings.ini", std::nullopt},
      {"a+b,c;d=e[f]g", std::nullopt},
      {longest, std::nullopt},
      {std::string(253, 'w') + wide, std::nullopt},
      {"\xC4\xAA", std::nullopt},  // U+012A: its low byte is '*', the character is not
      {"", "the path has an empty part"},
      {".", "a FAT name cannot be \".\" or \"..\""},
      {"..", "a FAT name cannot be \".\" or \"..\""},
      {"a*b", "a FAT name cannot hold '*'"},
      {"a?b", "a FAT name cannot hold '?'"},
      {"a:b", "a FAT name cannot hold ':'"},
      {"a\\b", "a FAT name cannot hold '\\'"},
      {"a\"b", "a FAT name cannot hold '\"'"},
      {"a|b", "a FAT name cannot hold '|'"},
      {"a<b>", "a FAT name cannot hold '<'"},
      {"a\x01", "a FAT name cannot hold a control character"},
      {"name.", "a FAT name cannot end in a dot or a space"},
      {"name ", "a FAT name cannot end in a dot or a space"},
      {longest + "n", "a FAT name holds at most 255 characters"},
      {std::string(254, 'w') + wide, "a FAT name holds at most 255 characters"},
      {"con", kDevice},
      {"Nul.txt", kDevice},
      {"COM1.log", kDevice},
      {"lpt9", kDevice},
      {"COM0", std::nullopt},
      {"console", std::nullopt},
      {"CON2", std::nullopt},
      {"\xFF", "the path is not UTF-8"},
      {"\xC0\xAF", "the path is not UTF-8"},      // an overlong '/'
      {"\xED\xA0\x80", "the path is not UTF-8"},  // a surrogate
      {"a\xE6\x97", "the path is not UTF-8"},     // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.refusal, fat_names::Refusal(c.name));
  }
}

TEST(FatNames, LongNameEntriesHoldTheNameLastPartFirstEndedAndPadded) {
  const std::u16string name = fat_names::Utf16("Unit Settings.ini");  // 17 units: two entries
  const auto entries = fat_names::LongNameEntries(name, 0xA5);
  ASSERT_EQ(2u, entries.size());
  // 0x40 marks the last part and the low bits number it: 0x40 | 2.
  EXPECT_EQ(0x42, entries[0][0]) << "the last entry first, marked";
  EXPECT_EQ(0x01, entries[1][0]);
  // Where an entry keeps its 13 units, in runs of five, six and two around the bytes checked
  // below.
  const int offsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::u16string stored;
  // Entry 1 holds the start of the name, so reading backwards restores its order.
  for (int part = 1; part >= 0; --part) {
    EXPECT_EQ(0x0F, entries[part][11]);
    EXPECT_EQ(0x00, entries[part][12]);
    EXPECT_EQ(0xA5, entries[part][13]);
    EXPECT_EQ(0, entries[part][26] | entries[part][27]);
    for (const int at : offsets) {
      stored.push_back(static_cast<char16_t>(entries[part][at] | entries[part][at + 1] << 8));
    }
  }
  // 17 units, one end mark and 8 fillers make the 26 units of two entries.
  EXPECT_EQ(name + u'\0' + std::u16string(8, u'\xFFFF'), stored);

  // 13 units fill one entry: no end mark, no padding.
  const auto full = fat_names::LongNameEntries(fat_names::Utf16("thirteen.char"), 0);
  ASSERT_EQ(1u, full.size());
  EXPECT_EQ(0x41, full[0][0]);
  // The 13th unit sits in the last slot, where a shorter name would have its end mark or padding.
  EXPECT_EQ('r', full[0][30]);
}

TEST(FatNames, ComparesWithoutCase) {
  EXPECT_EQ(fat_names::CompareKey("ReadMe.TXT"), fat_names::CompareKey("readme.txt"));
  EXPECT_NE(fat_names::CompareKey("readme.txt"), fat_names::CompareKey("readme.txt2"));
}

}  // namespace
