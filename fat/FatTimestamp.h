#pragma once

#include <cstdint>
#include <ctime>

// A moment as a FAT directory entry keeps it: local time, two-second steps in the time field and
// the odd second in the creation time's hundredths.
struct FatTimestamp {
  uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
  uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
  uint8_t hundredths = 0;

  // `moment` in the system's local time; years before 1980 are kept as 1980-01-01 00:00:00,
  // those after 2107 as 2107-12-31 23:59:58.
  static FatTimestamp Local(std::time_t moment);
  // The fields of a broken-down local time (tm_year from 1900, tm_mon from 0).
  static FatTimestamp FromFields(const std::tm& fields);
};
