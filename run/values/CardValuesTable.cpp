/*
 * Parses CSV text into column names and rows of strings in one forward pass, stopping at the first
 * error. Parse reads the header through a CsvReader, checks the names, then reads records to the
 * end and holds each to the header's field count. The reader's position and line number are shared
 * by its methods and move forward with each record. Errors go through Refuse, which puts the path
 * and a line number before the reason.
 */
#include "CardValuesTable.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "RunTexts.h"

namespace {

// Reads one record after another, each field as it was meant, counting lines as it goes.
class CsvReader {
 public:
  CsvReader(std::string_view text, const std::string& path) : text_(text), path_(path) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      at_ = kByteOrderMark.size();
    }
  }

  bool AtEnd() const { return at_ >= text_.size(); }
  // At a line with nothing on it: no row, not a row of one empty value.
  bool AtEmptyLine() const { return !AtEnd() && AtLineBreak(); }
  // The line the last record read started on, and the line reading is at (from 1).
  std::size_t RecordLine() const { return recordLine_; }
  std::size_t Line() const { return line_; }

  // Field stops at a comma, a line break or the end, so these are the three cases after it. A
  // comma at the very end still yields a last empty field: "a,b," gives three. A final line break
  // starts no further record.
  std::vector<std::string> Record() {
    recordLine_ = line_;
    std::vector<std::string> fields;
    while (true) {
      fields.push_back(Field());
      if (AtEnd()) {
        return fields;
      }
      const char next = text_[at_];
      if (next == ',') {
        ++at_;
        continue;
      }
      // A line break: CRLF or LF.
      at_ += next == '\r' ? 2 : 1;
      ++line_;
      return fields;
    }
  }

  [[noreturn]] void Refuse(std::size_t line, const std::string& why) const {
    char where[64];
    std::snprintf(where, sizeof where, run_text::kValuesLine, line);
    throw std::runtime_error(path_ + where + why);
  }

 private:
  // Needs a character at `at_`, so callers test AtEnd first. A CR without an LF after it is
  // ordinary text.
  bool AtLineBreak() const {
    return text_[at_] == '\n' ||
           (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n');
  }

  std::string Field() {
    if (!AtEnd() && text_[at_] == '"') {
      return QuotedField();
    }
    std::string field;
    while (!AtEnd() && text_[at_] != ',' && !AtLineBreak()) {
      if (text_[at_] == '"') {
        Refuse(line_, run_text::kValuesStrayQuote);
      }
      field += text_[at_++];
    }
    return field;
  }

  // Keeps the opening line, so that a quote never closed is reported where it began and not at the
  // end of the text.
  std::string QuotedField() {
    const std::size_t opened = line_;
    ++at_;
    std::string field;
    while (true) {
      if (AtEnd()) {
        Refuse(opened, run_text::kValuesOpenQuote);
      }
      const char c = text_[at_++];
      if (c == '"') {
        // A doubled quote stands for one: "a""b" in quotes reads as a"b. A single quote closes the
        // field, and a comma, line break or the end must follow.
        if (!AtEnd() && text_[at_] == '"') {
          field += '"';
          ++at_;
          continue;
        }
        if (!AtEnd() && text_[at_] != ',' && !AtLineBreak()) {
          Refuse(line_, run_text::kValuesAfterQuote);
        }
        return field;
      }
      if (c == '\n') {
        ++line_;
      }
      field += c;
    }
  }

  std::string_view text_;
  const std::string& path_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  std::size_t recordLine_ = 1;
};

}  // namespace

CardValuesTable CardValuesTable::Parse(std::string_view text, const std::string& path) {
  CsvReader reader(text, path);
  if (reader.AtEnd()) {
    reader.Refuse(1, run_text::kValuesNoHeader);
  }
  CardValuesTable table;
  table.names = reader.Record();
  for (std::size_t column = 0; column < table.names.size(); ++column) {
    const std::string& name = table.names[column];
    if (name.empty()) {
      char why[96];
      std::snprintf(why, sizeof why, run_text::kValuesUnnamedColumn, column + 1);
      reader.Refuse(reader.RecordLine(), why);
    }
    // Compares with the columns before this one, byte for byte, so names differing in case are
    // distinct.
    if (std::find(table.names.begin(), table.names.begin() + static_cast<std::ptrdiff_t>(column),
                  name) != table.names.begin() + static_cast<std::ptrdiff_t>(column)) {
      reader.Refuse(reader.RecordLine(), run_text::kValuesColumnTwice + name);
    }
  }
  while (!reader.AtEnd()) {
    // Refused even in a table of one column, where an empty value has to be written as "".
    if (reader.AtEmptyLine()) {
      reader.Refuse(reader.Line(), run_text::kValuesEmptyLine);
    }
    std::vector<std::string> row = reader.Record();
    if (row.size() != table.names.size()) {
      char why[128];
      std::snprintf(why, sizeof why, run_text::kValuesFieldCount, row.size(), table.names.size());
      reader.Refuse(reader.RecordLine(), why);
    }
    table.rows.push_back(std::move(row));
  }
  if (table.rows.empty()) {
    // Reached when the text ends right after the header.
    reader.Refuse(reader.Line(), run_text::kValuesNoRows);
  }
  return table;
}

std::size_t CardValuesTable::Column(std::string_view name) const {
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}
