#include "CardValues.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string ReadAll(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return "(missing)";
  }
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
  }
  std::fclose(file);
  return text;
}

class CardValuesTest : public testing::Test {
 protected:
  CardValues Make(const std::string& csv, const std::string& text = "{serial}") const {
    std::vector<CardValues::Template> templates{{CardTemplate(text, "t.txt"), "dir/t.txt"}};
    return CardValues(CardValuesTable::Parse(csv, "u.csv"), "u.csv", std::move(templates),
                      Journal());
  }
  std::string Journal() const { return dir_.File("u.csv.used"); }

  TempDir dir_;
  const CardValues::Card card_{2, "/dev/sdc", "SN9", "Maker", "Reader"};
};

// Rows are taken in order, once; a row given back (its line deleted) is taken first; when none
// is left the card is refused and nothing is written.
TEST_F(CardValuesTest, TakesTheFirstFreeRowAndRecordsItsEnd) {
  CardValues values = Make("serial\n1\n2\n3\n");
  EXPECT_EQ(1u, values.Take(card_).row);
  const JournalRow second = values.Take(card_);
  EXPECT_EQ(2u, second.row);
  values.Finish(2, false);
  values.Finish(1, true);
  const std::string text = ReadAll(Journal());
  EXPECT_EQ("taken\t1\t", text.substr(0, 8));
  EXPECT_NE(std::string::npos, text.find("\t2\t/dev/sdc\tSN9\tMaker\tReader\nresult\t2\t" +
                                         second.time + "\tfailed\n"))
      << text;
  // Row 1 given back: its lines deleted.
  const std::size_t taken2 = text.find("taken\t2");
  dir_.WriteFile("u.csv.used", Bytes(text.substr(taken2, text.find("result\t1") - taken2)));
  EXPECT_EQ(1u, values.Take(card_).row);
  EXPECT_EQ(3u, values.Take(card_).row);
  const std::string full = ReadAll(Journal());
  try {
    values.Take(card_);
    ADD_FAILURE() << "a fourth row taken from three";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(
        "no row of u.csv is left (every one is taken in " + Journal() + "): nothing was written",
        error.what());
  }
  EXPECT_EQ(full, ReadAll(Journal()));
}

// -plan's look ahead writes nothing, not even an empty journal; the cards of one plan see the
// rows one after the other.
TEST_F(CardValuesTest, PeekTakesNothing) {
  const CardValues values = Make("serial\n1\n2\n");
  EXPECT_EQ(1u, values.Peek(card_, 0).row);
  EXPECT_EQ(2u, values.Peek(card_, 1).row);
  EXPECT_THROW(values.Peek(card_, 2), std::runtime_error);
  EXPECT_EQ("(missing)", ReadAll(Journal()));
}

// The check of a take sees the row it takes, under the journal's lock: a row it refuses (the
// card's files would not fit) is not taken, and the next take gets that same row.
TEST_F(CardValuesTest, ARowTheCheckRefusesIsNotTaken) {
  CardValues values = Make("serial\n1\n2\n");
  std::vector<std::size_t> checked;
  EXPECT_THROW(values.Take(card_,
                           [&](const JournalRow& row) {
                             checked.push_back(row.row);
                             throw std::runtime_error("the files put need more room");
                           }),
               std::runtime_error);
  EXPECT_EQ("", ReadAll(Journal()));
  const JournalRow taken =
      values.Take(card_, [&](const JournalRow& row) { checked.push_back(row.row); });
  EXPECT_EQ(1u, taken.row);
  EXPECT_EQ((std::vector<std::size_t>{1, 1}), checked);
}

// The files a row gives: its values and the built-ins as the journal recorded them, so that
// -verify renders what the run wrote.
TEST_F(CardValuesTest, FilesRenderTheRowAsRecorded) {
  const CardValues values =
      Make("serial,time\nA1,column wins\nB2,x\n",
           "{serial}|{card_index}|{card_serial}|{card_vendor}|{card_product}|{time}");
  dir_.WriteFile("u.csv.used", Bytes("taken\t2\t2027-01-02T10:00:00Z\t3\tcard.img\tSN9\tV\tP\n"
                                     "taken\t1\t2027-01-02T10:00:01Z\t1\tcard.img\tSN1\t\t\n"
                                     "# a note\n\n"
                                     "result\t2\t2027-01-02T10:00:09Z\tdone\n"
                                     "taken\t3\t2027-01-02T10:00:02Z\t1\tother.img\tSN9\tV\tP\n"));
  try {
    values.Recorded("SN9");
    ADD_FAILURE() << "a row beyond the CSV found";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(Journal() + " names row 3, which is not in u.csv", std::string(error.what()));
  }
  const JournalRow row = values.Recorded("SN1");
  EXPECT_EQ(1u, row.row);
  const std::vector<FatFile> files = values.Files(row);
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ("dir/t.txt", files[0].path);
  EXPECT_EQ("t.txt", files[0].source);
  EXPECT_EQ("A1|1|SN1|||column wins", Text(files[0].bytes));
  EXPECT_EQ((CardValuesRecord{1, {{"serial", "A1"}, {"time", "column wins"}}}), values.Record(row));
  EXPECT_THROW(values.Recorded("SN7"), std::runtime_error);
  try {
    values.Recorded("");
    ADD_FAILURE() << "a card without a serial found a row";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ("the card reports no serial number: its row of the card values cannot be found",
                 error.what());
  }
}

// A journal that cannot be read never leaves a row free: the card is refused.
TEST_F(CardValuesTest, AJournalThatCannotBeReadRefusesTheCard) {
  CardValues values = Make("serial\n1\n2\n");
  dir_.WriteFile("u.csv.used", Bytes("taken\t1\t2027-01-02T10:00:00Z\t1\tcard.img\t\t\t"));
  const std::string before = ReadAll(Journal());
  try {
    values.Take(card_);
    ADD_FAILURE() << "a row taken from a journal cut short";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(Journal() + ": line 1: the last line is cut short (no line end)", error.what());
  }
  EXPECT_EQ(before, ReadAll(Journal()));
}

}  // namespace
