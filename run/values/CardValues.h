#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "CardTemplate.h"
#include "CardValuesRecord.h"
#include "CardValuesTable.h"
#include "FatFile.h"
#include "JournalFile.h"
#include "JournalRow.h"

// The values a run gives its cards (-card-values): the CSV's rows, the templates rendered with
// a card's row (-put-template), and the journal that records which card took which row, so
// that no row is ever given twice. Shared by every card of a run; a row is taken under the
// journal's lock, against other runs too.
class CardValues {
 public:
  // A template and where its rendering goes in the first FAT partition.
  struct Template {
    CardTemplate text;
    std::string path;
  };
  // Who a card is, for the journal and the built-in names.
  struct Card {
    std::size_t index = 0;  // its place in the run, from 1
    std::string device;
    std::string serial;
    std::string vendor;
    std::string product;
  };

  // The names a template may use besides the columns.
  static const std::vector<std::string>& BuiltIns();
  // The journal kept beside the CSV when none is named: FILE.used.
  static std::string JournalBeside(const std::string& csvPath);

  // Raises std::runtime_error with one line where a template uses a name that is neither a
  // column nor a built-in.
  CardValues(CardValuesTable table, std::string csvPath, std::vector<Template> templates,
             std::string journalPath);

  // Takes the first row the journal has not recorded for `card`, now: the journal's line is
  // on the disk when this returns. Raises when none is left or the journal cannot be read.
  // `check`, where given, is called with that row while the journal is locked, before the
  // line is written: a row it refuses (by raising) is not taken, and no other card or run can
  // take it between the check and the take.
  using RowCheck = std::function<void(const JournalRow& row)>;
  JournalRow Take(const Card& card, const RowCheck& check = {});
  // The row the next card would take, nothing written; `ahead` rows after it for the cards of
  // the same report that come before this one. Raises as Take does.
  JournalRow Peek(const Card& card, std::size_t ahead) const;
  // The row the journal recorded last for the card with serial `serial`. Raises where the
  // serial is empty or the journal has no row for it.
  JournalRow Recorded(const std::string& serial) const;
  // Records how the run of the card that took `row` ended.
  void Finish(std::size_t row, bool done);

  // The templates rendered with `row`, in the order given.
  std::vector<FatFile> Files(const JournalRow& row) const;
  CardValuesRecord Record(const JournalRow& row) const;
  const std::string& JournalPath() const { return journal_.Path(); }

 private:
  std::vector<JournalRow> ReadJournal(const std::string& text) const;
  // The first row not among `taken`, `skip` free rows on; 0 when there is none.
  std::size_t FreeRow(const std::vector<JournalRow>& taken, std::size_t skip) const;
  JournalRow NewRow(std::size_t row, const Card& card) const;
  [[noreturn]] void NoRowLeft() const;

  const CardValuesTable table_;
  const std::string csvPath_;
  const std::vector<Template> templates_;
  const JournalFile journal_;
};
