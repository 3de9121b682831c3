#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "JournalRow.h"

// The journal's text: one line per event, its fields separated by tabs, each line ending in
// LF. A row taken:
//   taken <TAB> ROW <TAB> TIME <TAB> CARD_INDEX <TAB> DEVICE <TAB> SERIAL <TAB> VENDOR <TAB>
//   PRODUCT
// and the end of the run of the card that took it:
//   result <TAB> ROW <TAB> TIME <TAB> done|failed
// A backslash, tab, LF or CR inside a field is written \\, \t, \n or \r. Empty lines and lines
// starting with '#' are a person's notes. A row with a "taken" line is never taken again,
// whatever its result; deleting a row's lines (while no run uses the journal) gives it back.
namespace values_journal {

// The rows taken, in the order the journal took them, each with its result. Raises
// std::runtime_error with one line naming `path` and the line that cannot be read: a kind
// other than taken or result, a wrong number of fields, a row number that is not one, a row
// taken twice, a result for a row not taken or a second result, an unknown escape, or a last
// line cut short (no LF).
std::vector<JournalRow> Parse(std::string_view text, const std::string& path);

std::string TakenLine(const JournalRow& row);
std::string ResultLine(std::size_t row, const std::string& time, bool done);

}  // namespace values_journal
