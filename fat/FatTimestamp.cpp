/*
 * Packs a time into FAT date and time fields, with the year held to 1980 through 2107 because
 * seven bits count it.
 */
#include "FatTimestamp.h"

FatTimestamp FatTimestamp::Local(std::time_t moment) {
  std::tm fields{};
#ifdef _WIN32
  localtime_s(&fields, &moment);
#else
  localtime_r(&moment, &fields);
#endif
  return FromFields(fields);
}

FatTimestamp FatTimestamp::FromFields(const std::tm& fields) {
  FatTimestamp stamp;
  const int year = fields.tm_year + 1900;
  if (year < 1980) {
    stamp.date = (1 << 5) | 1;
    return stamp;
  }
  if (year > 2107) {
    stamp.date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    stamp.time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    stamp.hundredths = 100;
    return stamp;
  }
  // Second 60 would give 30 in the time field, whose highest valid value is 29.
  const int second = fields.tm_sec > 59 ? 59 : fields.tm_sec;  // a leap second
  stamp.date =
      static_cast<uint16_t>(((year - 1980) << 9) | ((fields.tm_mon + 1) << 5) | fields.tm_mday);
  stamp.time = static_cast<uint16_t>((fields.tm_hour << 11) | (fields.tm_min << 5) | (second / 2));
  // Second 37 is stored as 18 two-second steps plus 100 hundredths.
  stamp.hundredths = static_cast<uint8_t>((second % 2) * 100);
  return stamp;
}
