#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The row of the card values a card got, as the record and -plan say it: its number (from 1,
// the first row after the CSV's header) and its values, column by column.
struct CardValuesRecord {
  std::size_t row = 0;
  std::vector<std::pair<std::string, std::string>> values;
  bool operator==(const CardValuesRecord&) const = default;
};
