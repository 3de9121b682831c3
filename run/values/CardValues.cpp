/*
 * Gives each card one row of a CSV and tracks the rows given through a journal file. No list of
 * taken rows is held in memory: Take, Peek and Recorded parse the journal's text anew, so rows
 * taken by other runs count too. Take and Finish each append one line through the journal's locked
 * update, and Finish must follow Take for the same row. The JournalRow that Take, Peek or Recorded
 * returns is what Files and Record turn into rendered files and column values.
 */
#include "CardValues.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "RunTexts.h"
#include "UtcTime.h"
#include "ValuesJournal.h"

namespace {

constexpr char kCardIndex[] = "card_index";
constexpr char kCardSerial[] = "card_serial";
constexpr char kCardVendor[] = "card_vendor";
constexpr char kCardProduct[] = "card_product";
constexpr char kTime[] = "time";

std::string Line(const char* format, const std::string& first, const std::string& second) {
  char line[2048];
  std::snprintf(line, sizeof line, format, first.c_str(), second.c_str());
  return line;
}

}  // namespace

const std::vector<std::string>& CardValues::BuiltIns() {
  static const std::vector<std::string> names{kCardIndex, kCardSerial, kCardVendor, kCardProduct,
                                              kTime};
  return names;
}

std::string CardValues::JournalBeside(const std::string& csvPath) { return csvPath + ".used"; }

CardValues::CardValues(CardValuesTable table, std::string csvPath, std::vector<Template> templates,
                       std::string journalPath)
    : table_(std::move(table)),
      csvPath_(std::move(csvPath)),
      templates_(std::move(templates)),
      journal_(std::move(journalPath)) {
  // The checks read the members, since the parameters have been moved from by now. An unknown name
  // fails here, before a row is taken, and Files relies on that for its last case.
  const std::vector<std::string>& builtIns = BuiltIns();
  for (const Template& entry : templates_) {
    for (const std::string& name : entry.text.Names()) {
      if (table_.Column(name) == table_.names.size() &&
          std::find(builtIns.begin(), builtIns.end(), name) == builtIns.end()) {
        throw std::runtime_error(entry.text.Source() + ": " +
                                 Line(run_text::kTemplateUnknownName, name, csvPath_));
      }
    }
  }
}

std::vector<JournalRow> CardValues::ReadJournal(const std::string& text) const {
  return values_journal::Parse(text, journal_.Path());
}

// Walks the rows in CSV order, counting `skip` down on free rows alone. With 5 rows, 1 and 3 taken
// and a skip of 1, row 2 uses up the skip and row 4 is returned.
std::size_t CardValues::FreeRow(const std::vector<JournalRow>& taken, std::size_t skip) const {
  // One slot more than there are rows, so that row numbers index it directly; slot 0 stays unused.
  // Journal rows past the end of the CSV are ignored.
  std::vector<bool> used(table_.rows.size() + 1, false);
  for (const JournalRow& entry : taken) {
    if (entry.row < used.size()) {
      used[entry.row] = true;
    }
  }
  for (std::size_t row = 1; row <= table_.rows.size(); ++row) {
    if (!used[row] && skip-- == 0) {
      return row;
    }
  }
  return 0;
}

// `card.index` must be 1 or more: the journal's parser refuses a 0 when the line is read back.
JournalRow CardValues::NewRow(std::size_t row, const Card& card) const {
  JournalRow entry;
  entry.row = row;
  entry.time = utc_time::Text(utc_time::NowSeconds());
  entry.cardIndex = card.index;
  entry.device = card.device;
  entry.serial = card.serial;
  entry.vendor = card.vendor;
  entry.product = card.product;
  return entry;
}

void CardValues::NoRowLeft() const {
  throw std::runtime_error(Line(run_text::kNoRowLeft, csvPath_, journal_.Path()));
}

JournalRow CardValues::Take(const Card& card, const RowCheck& check) {
  JournalRow taken;
  // Finding the row and writing its line happen in one locked step, so two runs cannot choose the
  // same row. An exception from the callback leaves the journal as it was. `check` must not use
  // this journal itself, as each use asks for the lock again.
  journal_.Update([&](const std::string& text) {
    const std::size_t row = FreeRow(ReadJournal(text), 0);
    if (row == 0) {
      NoRowLeft();
    }
    taken = NewRow(row, card);
    if (check) {
      check(taken);
    }
    return values_journal::TakenLine(taken);
  });
  return taken;
}

// Nothing is reserved: another run may take this row before the card does.
JournalRow CardValues::Peek(const Card& card, std::size_t ahead) const {
  const std::size_t row = FreeRow(ReadJournal(journal_.Read()), ahead);
  if (row == 0) {
    NoRowLeft();
  }
  return NewRow(row, card);
}

JournalRow CardValues::Recorded(const std::string& serial) const {
  if (serial.empty()) {
    throw std::runtime_error(run_text::kNoSerialForRow);
  }
  const std::vector<JournalRow> taken = ReadJournal(journal_.Read());
  // Searched from the end, because one serial may have taken several rows and the latest one
  // counts.
  const auto found = std::find_if(taken.rbegin(), taken.rend(), [&serial](const JournalRow& row) {
    return row.serial == serial;
  });
  if (found == taken.rend()) {
    throw std::runtime_error(Line(run_text::kNoRowForSerial, journal_.Path(), serial));
  }
  // The CSV may have fewer rows now than when the row was taken; Files and Record could not look
  // such a row up.
  if (found->row > table_.rows.size()) {
    throw std::runtime_error(
        Line(run_text::kRowNotInValues, journal_.Path(), std::to_string(found->row)) + csvPath_);
  }
  return *found;
}

// Call it once for a row: a second result, or one for a row never taken, makes the parser refuse
// the whole journal afterwards.
void CardValues::Finish(std::size_t row, bool done) {
  const std::string line =
      values_journal::ResultLine(row, utc_time::Text(utc_time::NowSeconds()), done);
  journal_.Update([&line](const std::string&) { return line; });
}

std::vector<FatFile> CardValues::Files(const JournalRow& row) const {
  const std::vector<std::string>& values = table_.rows.at(row.row - 1);
  // Columns are looked up first, so a CSV column called "time" or "card_serial" takes the place of
  // the built-in. A name that is no column gives names.size(), which equals values.size(), and
  // falls through to the built-ins.
  const auto value = [&](const std::string& name) -> std::string {
    const std::size_t column = table_.Column(name);
    if (column < values.size()) {
      return values[column];
    }
    if (name == kCardIndex) {
      return std::to_string(row.cardIndex);
    }
    if (name == kCardSerial) {
      return row.serial;
    }
    if (name == kCardVendor) {
      return row.vendor;
    }
    if (name == kCardProduct) {
      return row.product;
    }
    return row.time;  // the only name left: checked when the templates were read
  };
  std::vector<FatFile> files;
  for (const Template& entry : templates_) {
    const std::string text = entry.text.Render(value);
    files.push_back(
        {entry.path, std::vector<uint8_t>(text.begin(), text.end()), entry.text.Source()});
  }
  return files;
}

CardValuesRecord CardValues::Record(const JournalRow& row) const {
  CardValuesRecord record;
  record.row = row.row;
  // Row numbers start at 1 and the vector at 0; at() raises std::out_of_range for a row the table
  // does not have.
  const std::vector<std::string>& values = table_.rows.at(row.row - 1);
  for (std::size_t column = 0; column < table_.names.size(); ++column) {
    record.values.emplace_back(table_.names[column], values[column]);
  }
  return record;
}
