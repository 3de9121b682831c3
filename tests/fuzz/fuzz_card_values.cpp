// The card values' texts a person writes (the CSV, a template, the journal, perhaps edited by
// hand): each is read or refused with one line, never anything else. What is read holds:
// every CSV row has as many fields as the header; a template renders; the journal's rows,
// written again as lines, read back as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "CardTemplate.h"
#include "CardValuesTable.h"
#include "FuzzInput.h"
#include "ValuesJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> texts = SplitAtNul(data, size);
  texts.resize(3);
  try {
    const CardValuesTable table = CardValuesTable::Parse(texts[0], "v.csv");
    for (const std::vector<std::string>& row : table.rows) {
      if (row.size() != table.names.size()) {
        std::abort();  // a row read with a field more or less than the header
      }
    }
  } catch (const std::runtime_error&) {
  }
  try {
    const CardTemplate text(texts[1], "t.txt");
    text.Render([](const std::string& name) { return name; });
  } catch (const std::runtime_error&) {
  }
  try {
    const std::vector<JournalRow> rows = values_journal::Parse(texts[2], "j");
    std::string again;
    for (const JournalRow& row : rows) {
      again += values_journal::TakenLine(row);
    }
    for (const JournalRow& row : rows) {
      if (row.result) {
        again += values_journal::ResultLine(row.row, "T", *row.result == "done");
      }
    }
    std::vector<JournalRow> back = values_journal::Parse(again, "j");
    for (JournalRow& row : back) {
      for (const JournalRow& first : rows) {
        if (first.row == row.row && row.result.has_value() != first.result.has_value()) {
          std::abort();  // a result lost or made up
        }
      }
      row.result.reset();
    }
    std::vector<JournalRow> taken = rows;
    for (JournalRow& row : taken) {
      row.result.reset();
    }
    if (back != taken) {
      std::abort();  // a row did not come back as it was written
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
