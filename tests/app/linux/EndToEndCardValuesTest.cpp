// The values of each card (-card-values, -put-template) through the built program: every card
// of a run gets a row of its own, rendered into files mtools reads back from its FAT partition
// (fsck.fat clean), the journal records each row taken with its result, the next run takes the
// next row, no row is given twice when the rows run out, a run killed or a card pulled after its
// row was taken keeps that row, and -plan shows the row it would take without taking it.
#include <signal.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BackgroundRun.h"
#include "EndToEndFixture.h"
#include "LoopDevice.h"
#include "SimulatedCard.h"

namespace {

// Quotes, commas, a line break inside quotes and non-ASCII values.
constexpr char kValues[] =
    "serial,host,note\r\n"
    "1001,\"press 1, hall A\",\"Gr\xC3\xBC\xC3\x9F"
    "e \"\"quoted\"\"\"\r\n"
    "1002,press 2,plain\r\n"
    "1003,press 3,\"two\nlines\"\r\n"
    "1004,press 4,\xE6\x9D\xB1\r\n";

const std::vector<std::vector<std::string>> kRows = {
    {"1001", "press 1, hall A",
     "Gr\xC3\xBC\xC3\x9F"
     "e \"quoted\""},
    {"1002", "press 2", "plain"},
    {"1003", "press 3", "two\nlines"},
    {"1004", "press 4", "\xE6\x9D\xB1"},
};

constexpr char kSerialTemplate[] = "{serial}\n";
constexpr char kUnitTemplate[] =
    "[unit]\r\nhost={host}\r\nnote={note}\r\ncard={card_index}\r\n{{x}}\r\n";

std::string Unit(const std::vector<std::string>& row, std::size_t cardIndex) {
  return "[unit]\r\nhost=" + row[1] + "\r\nnote=" + row[2] +
         "\r\ncard=" + std::to_string(cardIndex) + "\r\n{x}\r\n";
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// The journal's lines, each split at its tabs.
std::vector<std::vector<std::string>> JournalLines(const std::string& path) {
  const std::vector<uint8_t> bytes = e2e::ReadFile(path);
  std::vector<std::vector<std::string>> lines;
  for (const std::string& line : Split(std::string(bytes.begin(), bytes.end()), '\n')) {
    if (!line.empty()) {
      lines.push_back(Split(line, '\t'));
    }
  }
  return lines;
}

// The row each device took, and the result recorded for each row ("" for none).
struct Journal {
  std::map<std::string, std::size_t> rowOf;
  std::map<std::size_t, std::string> result;
  std::map<std::string, std::size_t> cardIndexOf;
};

Journal ReadJournal(const std::string& path) {
  Journal journal;
  for (const std::vector<std::string>& line : JournalLines(path)) {
    if (line[0] == "taken" && line.size() == 8) {
      const std::size_t row = std::stoul(line[1]);
      EXPECT_EQ(0u, journal.result.count(row)) << "row " << row << " taken twice";
      journal.rowOf[line[4]] = row;
      journal.cardIndexOf[line[4]] = std::stoul(line[3]);
      journal.result[row] = "";
    } else if (line[0] == "result" && line.size() == 4) {
      journal.result[std::stoul(line[1])] = line[3];
    } else {
      ADD_FAILURE() << "a line of the journal not understood: " << line[0];
    }
  }
  return journal;
}

class CardValuesTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    firmware_ = Firmware("fw.sb", 300000);
    values_ = dir_.WriteFile("units.csv", Bytes(kValues));
    serial_ = dir_.WriteFile("serial.txt", Bytes(kSerialTemplate));
    unit_ = dir_.WriteFile("unit.ini", Bytes(kUnitTemplate));
  }

  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

  std::string BlankCard(const std::string& name) {
    const std::string card = Path(name);
    EXPECT_EQ(0, RunTool("truncate -s 64M " + ShellQuote(card)).status);
    return card;
  }

  std::vector<std::string> ValueOptions() const {
    return {"-card-values", values_,         "-put-template",
            serial_,        "-put-template", unit_ + "=config/Unit Settings.ini"};
  }

  // A run on the cards named, with the card values.
  CommandResult Run(const std::vector<std::string>& cards, std::vector<std::string> more = {}) {
    std::vector<std::string> options = {"-f", firmware_};
    if (cards.size() == 1) {
      options.insert(options.end(), {"-d", cards[0]});
    } else {
      options.push_back("-cards");
      options.insert(options.end(), cards.begin(), cards.end());
    }
    const std::vector<std::string> values = ValueOptions();
    options.insert(options.end(), values.begin(), values.end());
    options.insert(options.end(), more.begin(), more.end());
    return e2e::RunCardPrep(options);
  }

  // The file at `path` in the card's first FAT partition, as mtools reads it.
  std::string Read(const std::string& image, const std::string& path) {
    const std::vector<e2e::TableEntry> table = e2e::ReadTable(image);
    if (table.empty()) {
      return "(no table)";
    }
    const std::string copy = Path("copy");
    ::unlink(copy.c_str());
    const CommandResult read =
        RunTool("MTOOLS_SKIP_CHECK=1 mcopy -n -i " + e2e::MtoolsVolume(image, table[0].start) +
                " " + ShellQuote("::" + path) + " " + ShellQuote(copy));
    if (read.status != 0) {
      return "(not read: " + read.output + ")";
    }
    const std::vector<uint8_t> bytes = e2e::ReadFile(copy);
    return {bytes.begin(), bytes.end()};
  }

  // The card holds the files of row `row` (from 1) for card `cardIndex`, in a clean volume.
  void ExpectRowOnCard(const std::string& image, std::size_t row, std::size_t cardIndex) {
    SCOPED_TRACE(image);
    ASSERT_GE(row, 1u);
    ASSERT_LE(row, kRows.size());
    EXPECT_EQ(kRows[row - 1][0] + "\n", Read(image, "serial.txt"));
    EXPECT_EQ(Unit(kRows[row - 1], cardIndex), Read(image, "config/Unit Settings.ini"));
    const std::vector<e2e::TableEntry> table = e2e::ReadTable(image);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ("", e2e::CheckFatVolume(image, table[0].start, table[0].size, "WinCE_1"));
  }

  std::string Journal() const { return values_ + ".used"; }

  std::string firmware_;
  std::string values_;
  std::string serial_;
  std::string unit_;
};

// Three cards at once (two image files and a loop device): three rows, each card its own; the
// journal and the log record them; a fourth run takes the fourth row, a fifth finds none left.
TEST_F(CardValuesTest, EachCardGetsARowOfItsOwnAndTheNextRunTheNext) {
  if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string a = BlankCard("a.img");
  const std::string b = BlankCard("b.img");
  const std::string behindLoop = BlankCard("loop.img");
  const std::string log = Path("run.log");
  std::string loopPath;
  {
    LoopDevice loop(behindLoop);
    loopPath = loop.Path();
    const CommandResult run = Run({a, b, loopPath}, {"-log", log});
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("3 cards: 3 done, 0 failed")) << run.output;
  }
  const struct Journal journal = ReadJournal(Journal());
  ASSERT_EQ(3u, journal.rowOf.size());
  std::set<std::size_t> rows;
  for (const auto& [card, image] :
       std::map<std::string, std::string>{{a, a}, {b, b}, {loopPath, behindLoop}}) {
    ASSERT_EQ(1u, journal.rowOf.count(card)) << card;
    const std::size_t row = journal.rowOf.at(card);
    rows.insert(row);
    EXPECT_EQ("done", journal.result.at(row));
    ExpectRowOnCard(image, row, journal.cardIndexOf.at(card));
  }
  EXPECT_EQ((std::set<std::size_t>{1, 2, 3}), rows);
  const std::vector<uint8_t> logBytes = e2e::ReadFile(log);
  const std::string logText(logBytes.begin(), logBytes.end());
  EXPECT_NE(std::string::npos,
            logText.find("\"card_values\": {\"row\": 2, \"values\": {\"serial\": \"1002\", "
                         "\"host\": \"press 2\", \"note\": \"plain\"}}"))
      << logText;

  const std::string d = BlankCard("d.img");
  const CommandResult fourth = Run({d});
  ASSERT_EQ(0, fourth.status) << fourth.output;
  const CommandResult plain = e2e::RunCardPrep({"-f", firmware_, "-d", BlankCard("plain.img")});
  ASSERT_EQ(0, plain.status) << plain.output;
  EXPECT_EQ(plain.output.substr(plain.output.find("\n\n")),
            fourth.output.substr(fourth.output.find("\n\n")))
      << "the same lines as a run without the values";
  EXPECT_EQ(4u, ReadJournal(Journal()).rowOf.at(d));
  ExpectRowOnCard(d, 4, 1);

  const std::string e = BlankCard("e.img");
  const std::string untouched = e2e::Fingerprint(e);
  const CommandResult fifth = Run({e});
  EXPECT_EQ(1, fifth.status);
  EXPECT_NE(std::string::npos, fifth.output.find("Exception found: no row of " + values_ +
                                                 " is left (every one is taken in " + Journal() +
                                                 "): nothing was written\n"))
      << fifth.output;
  EXPECT_EQ(untouched, e2e::Fingerprint(e));
  EXPECT_EQ(4u, ReadJournal(Journal()).rowOf.size());
}

// Three cards, two rows left: the card that finds none fails before its first write, the two
// others are prepared with the rows left; a row given back by deleting its line is taken again.
TEST_F(CardValuesTest, CardsBeyondTheRowsLeftFailAloneAndAGivenBackRowIsTakenAgain) {
  const std::string given =
      "taken\t2\t2027-01-02T10:00:00Z\t1\tearlier.img\t\t\t\n"
      "taken\t4\t2027-01-02T10:00:00Z\t1\tearlier.img\t\t\t\n";
  dir_.WriteFile("units.csv.used", Bytes(given));
  const std::vector<std::string> cards = {BlankCard("a.img"), BlankCard("b.img"),
                                          BlankCard("c.img")};
  std::map<std::string, std::string> before;
  for (const std::string& card : cards) {
    before[card] = e2e::Fingerprint(card);
  }
  const CommandResult run = Run(cards);
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.output.find("3 cards: 2 done, 1 failed")) << run.output;
  const struct Journal journal = ReadJournal(Journal());
  EXPECT_EQ(4u, journal.result.size()) << "rows 2 and 4 taken before, 1 and 3 now";
  std::size_t untouched = 0;
  for (const std::string& card : cards) {
    if (journal.rowOf.count(card) == 0) {
      EXPECT_EQ(before[card], e2e::Fingerprint(card)) << card << " refused but written";
      EXPECT_NE(std::string::npos, run.output.find(card + ": Exception found: no row of"))
          << run.output;
      ++untouched;
      continue;
    }
    const std::size_t row = journal.rowOf.at(card);
    EXPECT_TRUE(row == 1 || row == 3) << row;
    EXPECT_EQ("done", journal.result.at(row));
    ExpectRowOnCard(card, row, journal.cardIndexOf.at(card));
  }
  EXPECT_EQ(1u, untouched);

  // Row 2 given back: its line deleted while no run uses the journal.
  const std::vector<uint8_t> bytes = e2e::ReadFile(Journal());
  std::string text(bytes.begin(), bytes.end());
  text.erase(0, text.find('\n') + 1);
  e2e::WriteFile(Journal(), Bytes(text));
  const std::string d = BlankCard("d.img");
  const CommandResult again = Run({d});
  ASSERT_EQ(0, again.status) << again.output;
  EXPECT_EQ(2u, ReadJournal(Journal()).rowOf.at(d));
  ExpectRowOnCard(d, 2, 1);
}

// -plan shows the row the card would take and the files it would get, and writes nothing to the
// journal; a run the plan refuses takes no row; -verify on a card without a serial number says
// it cannot find its row.
TEST_F(CardValuesTest, PlanShowsTheRowItWouldTakeAndTakesNone) {
  const std::string card = BlankCard("a.img");
  const CommandResult plan = Run({card}, {"-plan"});
  ASSERT_EQ(0, plan.status) << plan.output;
  EXPECT_NE(std::string::npos,
            plan.output.find("\ncard values row 1: serial = 1001, host = press 1, hall A, note = "
                             "Gr\xC3\xBC\xC3\x9F"
                             "e \"quoted\"\n"))
      << plan.output;
  EXPECT_NE(std::string::npos, plan.output.find("file put 2 = config/Unit Settings.ini, "))
      << plan.output;
  const CommandResult json = Run({card}, {"-plan", "-json"});
  ASSERT_EQ(0, json.status) << json.output;
  EXPECT_NE(std::string::npos, json.output.find("\"card_values\": {\"row\": 1, ")) << json.output;
  EXPECT_NE(0, ::access(Journal().c_str(), F_OK)) << "-plan made the journal";

  const CommandResult made = Run({card});
  ASSERT_EQ(0, made.status) << made.output;
  // An in-place update formats no FAT partition: refused before a row is taken.
  const CommandResult update = Run({card});
  EXPECT_EQ(1, update.status);
  EXPECT_NE(std::string::npos, update.output.find("Exception found: -put: an in-place update"))
      << update.output;
  const CommandResult next = Run({card}, {"-plan", "-a"});
  EXPECT_NE(std::string::npos, next.output.find("\ncard values row 2: serial = 1002,"))
      << next.output;
  const CommandResult verify = Run({card}, {"-verify"});
  EXPECT_EQ(1, verify.status);
  EXPECT_NE(std::string::npos,
            verify.output.find("Exception found: the card reports no serial number: its row of "
                               "the card values cannot be found\n"))
      << verify.output;
  EXPECT_EQ(1u, ReadJournal(Journal()).rowOf.size());
}

// A template naming what no column or built-in knows refuses the run before the card is opened
// for writing, and no row is taken.
TEST_F(CardValuesTest, AnUnknownNameRefusesTheRunWithNothingTaken) {
  const std::string bad = dir_.WriteFile("bad.txt", Bytes("{serial} {mac}\n"));
  const std::string card = BlankCard("a.img");
  const std::string untouched = e2e::Fingerprint(card);
  const CommandResult run = e2e::RunCardPrep(
      {"-f", firmware_, "-d", card, "-card-values", values_, "-put-template", bad});
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos,
            run.output.find("Exception found: " + bad + ": {mac} is neither a column of " +
                            values_ + " nor a built-in name\n"))
      << run.output;
  EXPECT_EQ(untouched, e2e::Fingerprint(card));
  EXPECT_NE(0, ::access(Journal().c_str(), F_OK));
}

// A run killed (SIGKILL) after its card took a row, and a card pulled out while it is written:
// each row stays taken (not finished, and failed), and the next run takes the row after them.
TEST_F(CardValuesTest, ARowTakenIsKeptByARunKilledOrACardPulled) {
  if (const std::string reason = SimulatedCard::Unavailable(); !reason.empty()) {
    GTEST_SKIP() << "no simulated card: " << reason;
  }
  constexpr uint64_t kMiB = 0x100000;
  {
    SimulatedCardOptions options;
    options.capacity = 64 * kMiB;
    options.writeRate = kMiB;
    SimulatedCard card(options);
    std::vector<std::string> words = {"-f", firmware_, "-d", card.Device()};
    const std::vector<std::string> values = ValueOptions();
    words.insert(words.end(), values.begin(), values.end());
    BackgroundRun run(words, Path("out.txt"));
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(BackgroundRun::WaitForWrites(card, 64 * 1024, std::chrono::seconds(60)));
    run.Signal(SIGKILL);
    EXPECT_EQ(-1, run.Wait());
    const struct Journal journal = ReadJournal(Journal());
    ASSERT_EQ(1u, journal.rowOf.count(card.Device()));
    EXPECT_EQ(1u, journal.rowOf.at(card.Device()));
    EXPECT_EQ("", journal.result.at(1)) << "killed: no result, not finished";
  }
  {
    SimulatedCardOptions options;
    options.capacity = 64 * kMiB;
    options.removeAfter = 256 * 1024;
    SimulatedCard card(options);
    const CommandResult pulled = Run({card.Device()});
    EXPECT_EQ(1, pulled.status) << pulled.output;
    const struct Journal journal = ReadJournal(Journal());
    EXPECT_EQ(2u, journal.rowOf.at(card.Device()));
    EXPECT_EQ("failed", journal.result.at(2));
  }
  const std::string next = BlankCard("next.img");
  const CommandResult run = Run({next});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(3u, ReadJournal(Journal()).rowOf.at(next));
  ExpectRowOnCard(next, 3, 1);
}

}  // namespace
