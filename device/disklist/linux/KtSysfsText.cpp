/*
 * Turns the raw content of sysfs attributes into values without opening a file. Text, Number and
 * DeviceNumber share one path: FirstLine cuts the content, Trim strips it, and the remainder is
 * checked before it is converted, so odd input gives nothing or 0, not an exception. NodeName
 * scans lines itself, and UnitSerial reads a binary page.
 */
#include "KtSysfsText.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

namespace sysfs_text {
namespace {

// The cast matters: std::isspace is undefined for a negative char, which bytes above 0x7F can be.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trim(std::string text) {
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), IsBlank));
  // base() of the reverse iterator points just past the last non-blank character, so only the tail
  // goes.
  text.erase(std::find_if_not(text.rbegin(), text.rend(), IsBlank).base(), text.end());
  return text;
}

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string FirstLine(std::string_view content) {
  // Without a newline find gives npos, which the two minimums bring down to kLongestLine and then
  // to the content's size.
  const std::size_t end = std::min(content.find('\n'), kLongestLine);
  return std::string(content.substr(0, std::min(end, content.size())));
}

std::optional<std::string> Text(std::string_view content) {
  std::string text = Trim(FirstLine(content));
  if (text.empty()) {
    return std::nullopt;
  }
  return text;
}

uint64_t Number(std::string_view content) {
  const std::string text = Trim(FirstLine(content));
  // digits10 is 19 here, and 19 digits always fit, so stoull cannot overflow; a text of 20 digits
  // gives 0, leading zeros counted.
  if (!AllDigits(text) || text.size() > std::numeric_limits<uint64_t>::digits10) {
    return 0;
  }
  return std::stoull(text);
}

uint64_t DeviceNumber(std::string_view content) {
  const std::string text = Trim(FirstLine(content));
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    return 0;
  }
  const std::string major = text.substr(0, colon);
  // Everything after the first colon: "8:16" splits into "8" and "16", while "8:16:1" leaves
  // "16:1", which AllDigits turns down.
  const std::string minor = text.substr(colon + 1);
  constexpr std::size_t kDigits = 9;  // both fit 32 bits
  if (!AllDigits(major) || !AllDigits(minor) || major.size() > kDigits || minor.size() > kDigits) {
    return 0;
  }
  return makedev(static_cast<unsigned int>(std::stoul(major)),
                 static_cast<unsigned int>(std::stoul(minor)));
}

std::string NodeName(std::string_view uevent, const std::string& fallback) {
  std::size_t start = 0;
  while (start < uevent.size()) {
    // A last line without a newline ends at the content's size; start then passes it and the loop
    // stops.
    const std::size_t end = std::min(uevent.find('\n', start), uevent.size());
    const std::string_view line = uevent.substr(start, end - start);
    constexpr std::string_view kKey = "DEVNAME=";
    // substr clips to a shorter line, so the comparison is safe on one; a DEVNAME with nothing
    // after it is passed over.
    if (line.substr(0, kKey.size()) == kKey && line.size() > kKey.size()) {
      return "/dev/" + std::string(line.substr(kKey.size()));
    }
    start = end + 1;
  }
  return "/dev/" + fallback;
}

std::optional<std::string> UnitSerial(std::string_view page) {
  constexpr std::size_t kHeader = 4;
  // Byte 1 holds the page code, and at least one byte must follow the header.
  if (page.size() <= kHeader || static_cast<unsigned char>(page[1]) != 0x80) {
    return std::nullopt;
  }
  // The stated length is held to the bytes present: 20 stated in a 12-byte page takes 8.
  const std::size_t length =
      std::min<std::size_t>(static_cast<unsigned char>(page[3]), page.size() - kHeader);
  std::string serial = Trim(std::string(page.substr(kHeader, length)));
  if (serial.empty() || !std::all_of(serial.begin(), serial.end(), [](char c) {
        return std::isprint(static_cast<unsigned char>(c)) != 0;
      })) {
    return std::nullopt;
  }
  return serial;
}

}  // namespace sysfs_text
