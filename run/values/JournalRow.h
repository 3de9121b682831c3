#pragma once

#include <cstddef>
#include <optional>
#include <string>

// One row of the card values as the journal records it: the row taken (from 1, the first row
// after the CSV's header), when (UTC, ISO 8601), for which card (its place in the run from 1,
// its name as given, the serial, vendor and product it reported; "" where it has none), and
// how the card's run ended ("done" or "failed"; none while it runs, or after a run that never
// finished).
struct JournalRow {
  std::size_t row = 0;
  std::string time;
  std::size_t cardIndex = 0;
  std::string device;
  std::string serial;
  std::string vendor;
  std::string product;
  std::optional<std::string> result;
  bool operator==(const JournalRow&) const = default;
};
