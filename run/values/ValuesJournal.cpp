/*
 * Turns journal events into lines of text and reads such text back into rows. TakenLine and
 * ResultLine write the fields in the order Parse expects, so a change to one side needs the same
 * change to the other. Parse goes through the text line by line, adds a row for each taken line
 * and attaches a later result line to it. It raises at the first line it cannot accept, so callers
 * never get a partial list.
 */
#include "ValuesJournal.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "RunTexts.h"

namespace values_journal {

namespace {

constexpr std::string_view kTaken = "taken";
constexpr std::string_view kResult = "result";
// Both counts include the kind at the front of the line.
constexpr std::size_t kTakenFields = 8;
constexpr std::size_t kResultFields = 4;

// The inverse of LineReader::Fields. With tabs and line breaks escaped, a raw tab in a line can
// only be a separator and a raw LF only its end; escaping the backslash keeps a literal \t in a
// value apart from a tab.
std::string Escaped(const std::string& field) {
  std::string text;
  for (const char c : field) {
    switch (c) {
      case '\\':
        text += "\\\\";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      default:
        text += c;
    }
  }
  return text;
}

class LineReader {
 public:
  LineReader(const std::string& path, std::size_t line) : path_(path), line_(line) {}

  [[noreturn]] void Refuse(const char* why) const {
    char where[64];
    std::snprintf(where, sizeof where, run_text::kValuesLine, line_);
    throw std::runtime_error(path_ + where + why);
  }

  std::vector<std::string> Fields(std::string_view line) const {
    // Starts with one field and adds one per tab, so empty fields survive: a taken line ending in
    // a tab has an empty product and still counts 8 fields.
    std::vector<std::string> fields(1);
    for (std::size_t at = 0; at < line.size(); ++at) {
      const char c = line[at];
      if (c == '\t') {
        fields.emplace_back();
        continue;
      }
      if (c != '\\') {
        fields.back() += c;
        continue;
      }
      // A backslash at the end of the line has nothing after it; the '\0' used in its place falls
      // to the default case and is refused.
      const char next = ++at < line.size() ? line[at] : '\0';
      switch (next) {
        case '\\':
          fields.back() += '\\';
          break;
        case 't':
          fields.back() += '\t';
          break;
        case 'n':
          fields.back() += '\n';
          break;
        case 'r':
          fields.back() += '\r';
          break;
        default:
          Refuse(run_text::kJournalBadEscape);
      }
    }
    return fields;
  }

  // The whole field must be digits: "12x" stops before the x and is refused, as are an empty field
  // and a number too large for std::size_t. Zero is refused because rows and card places count
  // from 1.
  std::size_t Number(const std::string& field) const {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || value == 0) {
      Refuse(run_text::kJournalBadNumber);
    }
    return value;
  }

 private:
  const std::string& path_;
  std::size_t line_;
};

}  // namespace

std::vector<JournalRow> Parse(std::string_view text, const std::string& path) {
  std::vector<JournalRow> rows;
  // The pointer is into `rows` and holds only until the next push_back, so it is used at once.
  const auto find = [&rows](std::size_t row) -> JournalRow* {
    for (JournalRow& taken : rows) {
      if (taken.row == row) {
        return &taken;
      }
    }
    return nullptr;
  };
  std::size_t lineNumber = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Notes and empty lines are counted as well, so that the number in an error matches the line
    // in the file.
    ++lineNumber;
    const LineReader reader(path, lineNumber);
    const std::size_t end = text.find('\n', at);
    // Tested before notes are skipped, so even a note must end in LF.
    if (end == std::string_view::npos) {
      reader.Refuse(run_text::kJournalCutShort);
    }
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line.front() == '#') {
      continue;
    }
    const std::vector<std::string> fields = reader.Fields(line);
    if (fields[0] == kTaken) {
      if (fields.size() != kTakenFields) {
        reader.Refuse(run_text::kJournalFieldCount);
      }
      // Fills JournalRow by position: the values must stay in the order its members are declared.
      JournalRow row{reader.Number(fields[1]),
                     fields[2],
                     reader.Number(fields[3]),
                     fields[4],
                     fields[5],
                     fields[6],
                     fields[7],
                     std::nullopt};
      if (find(row.row) != nullptr) {
        reader.Refuse(run_text::kJournalTakenTwice);
      }
      rows.push_back(std::move(row));
    } else if (fields[0] == kResult) {
      if (fields.size() != kResultFields || (fields[3] != "done" && fields[3] != "failed")) {
        reader.Refuse(run_text::kJournalFieldCount);
      }
      // The taken line has to come first in the text, and a row accepts one result. The result's
      // own time, fields[2], is not kept.
      JournalRow* row = find(reader.Number(fields[1]));
      if (row == nullptr || row->result) {
        reader.Refuse(run_text::kJournalStrayResult);
      }
      row->result = fields[3];
    } else {
      reader.Refuse(run_text::kJournalUnknownLine);
    }
  }
  return rows;
}

// The closing LF is part of the line: without it the next Parse would refuse the journal as cut
// short.
std::string TakenLine(const JournalRow& row) {
  return std::string(kTaken) + '\t' + std::to_string(row.row) + '\t' + Escaped(row.time) + '\t' +
         std::to_string(row.cardIndex) + '\t' + Escaped(row.device) + '\t' + Escaped(row.serial) +
         '\t' + Escaped(row.vendor) + '\t' + Escaped(row.product) + '\n';
}

// The words "done" and "failed" are the two that Parse accepts.
std::string ResultLine(std::size_t row, const std::string& time, bool done) {
  return std::string(kResult) + '\t' + std::to_string(row) + '\t' + Escaped(time) + '\t' +
         (done ? "done" : "failed") + '\n';
}

}  // namespace values_journal
