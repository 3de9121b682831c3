#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The values to give the cards, as a CSV file holds them (RFC 4180): a header row of column
// names, then one row per card, each with as many fields as the header. Fields may be quoted
// ("" is a quote inside one; commas and line breaks may stand inside quotes); lines end in CRLF
// or LF; a UTF-8 byte order mark before the header is left out. Values are kept byte for byte.
struct CardValuesTable {
  std::vector<std::string> names;
  // rows[0] is row 1, the first after the header.
  std::vector<std::vector<std::string>> rows;

  // Raises std::runtime_error with one line naming `path` and the line of the text at fault:
  // a row whose number of fields differs from the header's, a quote left open, a quote inside
  // a field that is not quoted or text after a closing one, an empty or repeated column name,
  // no header or no row after it.
  static CardValuesTable Parse(std::string_view text, const std::string& path);

  // The place of column `name`, or names.size().
  std::size_t Column(std::string_view name) const;
};
