#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What sysfs attributes say, read from their text: the parsers behind KtSysfsDiskList, apart
// from the files, so that any text an attribute may hold can be given to them.
namespace sysfs_text {

// The longest attribute line read; a longer one is cut.
inline constexpr std::size_t kLongestLine = 4096;

// The first line of an attribute, cut at kLongestLine.
std::string FirstLine(std::string_view content);
// The first line without its padding; none when it is blank.
std::optional<std::string> Text(std::string_view content);
// A decimal number alone on the first line; 0 for anything else.
uint64_t Number(std::string_view content);
// "8:16" as a device number (major, minor); 0 for anything else.
uint64_t DeviceNumber(std::string_view content);
// The DEVNAME of a uevent attribute, as a node under /dev; `fallback` there when it has none.
std::string NodeName(std::string_view uevent, const std::string& fallback);
// The unit serial number of a SCSI device's VPD page 0x80 (its length in byte 3, the number
// from byte 4); none for another page, a blank or unprintable number.
std::optional<std::string> UnitSerial(std::string_view page);

}  // namespace sysfs_text
