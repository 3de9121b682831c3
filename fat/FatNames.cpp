#include "FatNames.h"

#include <algorithm>
#include <cstring>

#include "FatFileTexts.h"
#include "KtLittleEndian.h"

namespace fat_names {
namespace {

constexpr uint32_t kBaseLength = 8;
constexpr uint32_t kExtensionLength = 3;
constexpr uint32_t kUnitsPerEntry = 13;
constexpr uint8_t kLongNameAttribute = 0x0F;
constexpr uint8_t kLastLongNameEntry = 0x40;
// Where a long-name entry keeps its 13 units: 5 from byte 1, 6 from byte 14, 2 from byte 28.
constexpr std::array<uint32_t, kUnitsPerEntry> kUnitOffsets = {1,  3,  5,  7,  9,  14, 16,
                                                               18, 20, 22, 24, 28, 30};

// The code points of a UTF-8 name; none when it is not UTF-8 (overlong forms, surrogates and
// values past U+10FFFF included).
std::optional<std::u32string> Decode(const std::string& name) {
  std::u32string points;
  for (std::size_t at = 0; at < name.size();) {
    const auto lead = static_cast<uint8_t>(name[at]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || at + length > name.size()) {
      return std::nullopt;
    }
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t next = 1; next < length; ++next) {
      const auto byte = static_cast<uint8_t>(name[at + next]);
      if ((byte & 0xC0) != 0x80) {
        return std::nullopt;
      }
      point = (point << 6) | (byte & 0x3F);
    }
    constexpr std::array<char32_t, 5> kLeast = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return std::nullopt;
    }
    points.push_back(point);
    at += length;
  }
  return points;
}

bool ForbiddenInLongName(char32_t point) {
  return point < 0x20 ||
         (point < 0x80 && std::strchr("\"*/:<>?\\|", static_cast<int>(point)) != nullptr);
}

// A character a short name holds as it is (upper-case letters, digits and these signs).
bool ShortNameCharacter(char32_t point) {
  return (point >= 'A' && point <= 'Z') || (point >= '0' && point <= '9') ||
         (point < 0x80 && point != 0 && std::strchr("$%'-_@~`!(){}^#&", static_cast<int>(point)));
}

char32_t Upper(char32_t point) { return point >= 'a' && point <= 'z' ? point - 0x20 : point; }

// A letter as FAT readers compare names, without case: the small letters of the Latin, Greek and
// Cyrillic alphabets as their capitals (Windows folds the case of every letter it knows; these
// are the ones names are written in). Anything else stays as it is.
char16_t FoldedCase(char16_t unit) {
  const auto odd = [unit] { return (unit & 1) != 0; };
  if (unit < 0x80) {
    return static_cast<char16_t>(Upper(unit));
  }
  if ((unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) || (unit >= 0x3B1 && unit <= 0x3CB) ||
      (unit >= 0x430 && unit <= 0x44F)) {
    return unit == 0x3C2 ? char16_t{0x3A3} : static_cast<char16_t>(unit - 0x20);  // final sigma
  }
  if (unit == 0xFF) {
    return 0x178;
  }
  if (unit >= 0x450 && unit <= 0x45F) {
    return static_cast<char16_t>(unit - 0x50);
  }
  // Latin Extended-A and the Cyrillic beyond: capital and small letter side by side.
  if ((unit >= 0x100 && unit <= 0x12F) || (unit >= 0x132 && unit <= 0x137) ||
      (unit >= 0x14A && unit <= 0x177) || (unit >= 0x460 && unit <= 0x4BF)) {
    return odd() ? static_cast<char16_t>(unit - 1) : unit;
  }
  if ((unit >= 0x139 && unit <= 0x148) || (unit >= 0x179 && unit <= 0x17E)) {
    return odd() ? unit : static_cast<char16_t>(unit - 1);
  }
  return unit;
}

// A name Windows opens as a device, whatever its case and extension: "con", "Nul.txt", "COM1.log".
bool DeviceName(const std::u32string& points) {
  std::string base;
  for (const char32_t point : points.substr(0, points.find(U'.'))) {
    if (point >= 0x80) {
      return false;
    }
    base.push_back(static_cast<char>(Upper(point)));
  }
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") {
    return true;
  }
  return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) &&
         base[3] >= '1' && base[3] <= '9';
}
bool Lower(char32_t point) { return point >= 'a' && point <= 'z'; }
bool UpperLetter(char32_t point) { return point >= 'A' && point <= 'Z'; }

ShortName Blank() {
  ShortName name;
  name.fill(' ');
  return name;
}

// One part of a name as a short name holds it, when it can: the case bit it needs (0 when the
// part has no lower case), or none for mixed case.
std::optional<uint8_t> PartCase(const std::u32string& part, uint8_t lowerBit) {
  const bool lower = std::any_of(part.begin(), part.end(), Lower);
  const bool upper = std::any_of(part.begin(), part.end(), UpperLetter);
  if (lower && upper) {
    return std::nullopt;
  }
  return lower ? lowerBit : 0;
}

}  // namespace

std::optional<std::string> Refusal(const std::string& name) {
  const std::optional<std::u32string> points = Decode(name);
  if (!points) {
    return fat_text::kNotUtf8;
  }
  if (points->empty()) {
    return fat_text::kEmptyPart;
  }
  if (*points == U"." || *points == U"..") {
    return fat_text::kDotName;
  }
  for (const char32_t point : *points) {
    if (ForbiddenInLongName(point)) {
      if (point < 0x20) {
        return fat_text::kControlCharacter;
      }
      return fat_text::kForbiddenCharacter + std::string(1, static_cast<char>(point)) + "'";
    }
  }
  if (points->back() == '.' || points->back() == ' ') {
    return fat_text::kTrailingDotOrSpace;
  }
  if (Utf16(name).size() > kMostLongNameUnits) {
    return fat_text::kNameTooLong;
  }
  if (DeviceName(*points)) {
    return fat_text::kDeviceName;
  }
  return std::nullopt;
}

std::u16string Utf16(const std::string& name) {
  std::u16string units;
  for (const char32_t point : Decode(name).value_or(std::u32string())) {
    if (point < 0x10000) {
      units.push_back(static_cast<char16_t>(point));
    } else {
      units.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    }
  }
  return units;
}

std::u16string CompareKey(const std::string& name) {
  std::u16string key = Utf16(name);
  for (char16_t& unit : key) {
    unit = FoldedCase(unit);
  }
  return key;
}

std::optional<EntryName> AsShortName(const std::string& name) {
  const std::u32string points = Decode(name).value_or(std::u32string());
  const std::size_t dot = points.find(U'.');
  if (dot != std::u32string::npos && points.find(U'.', dot + 1) != std::u32string::npos) {
    return std::nullopt;
  }
  const std::u32string base = points.substr(0, dot);
  const std::u32string extension =
      dot == std::u32string::npos ? std::u32string() : points.substr(dot + 1);
  if (base.empty() || base.size() > kBaseLength || extension.size() > kExtensionLength ||
      (dot != std::u32string::npos && extension.empty())) {
    return std::nullopt;
  }
  const auto holds = [](char32_t point) { return ShortNameCharacter(Upper(point)); };
  if (!std::all_of(points.begin(), points.end(),
                   [&](char32_t p) { return p == '.' || holds(p); })) {
    return std::nullopt;
  }
  EntryName entry;
  entry.shortName = Blank();
  std::transform(base.begin(), base.end(), entry.shortName.begin(),
                 [](char32_t p) { return static_cast<uint8_t>(Upper(p)); });
  std::transform(extension.begin(), extension.end(), entry.shortName.begin() + kBaseLength,
                 [](char32_t p) { return static_cast<uint8_t>(Upper(p)); });
  const std::optional<uint8_t> baseCase = PartCase(base, kLowerBase);
  const std::optional<uint8_t> extensionCase = PartCase(extension, kLowerExtension);
  if (baseCase && extensionCase) {
    entry.caseBits = *baseCase | *extensionCase;
  } else {
    entry.longName = true;
  }
  return entry;
}

EntryName Generated(const std::string& name, const std::function<bool(const ShortName&)>& taken) {
  std::u32string points = Decode(name).value_or(std::u32string());
  points.erase(0, points.find_first_not_of(U'.'));
  const std::size_t dot = points.rfind(U'.');
  const auto convert = [](const std::u32string& part, uint32_t most) {
    std::string out;
    for (const char32_t point : part) {
      if (out.size() == most) {
        break;
      }
      if (point == ' ' || point == '.') {
        continue;
      }
      const char32_t upper = Upper(point);
      out.push_back(ShortNameCharacter(upper) ? static_cast<char>(upper) : '_');
    }
    return out;
  };
  const std::string base = convert(points.substr(0, dot), kBaseLength);
  const std::string extension = dot == std::u32string::npos
                                    ? std::string()
                                    : convert(points.substr(dot + 1), kExtensionLength);
  EntryName entry;
  entry.longName = true;
  for (uint32_t number = 1;; ++number) {
    const std::string tail = "~" + std::to_string(number);
    const std::string cut = base.substr(0, kBaseLength - tail.size()) + tail;
    entry.shortName = Blank();
    std::copy(cut.begin(), cut.end(), entry.shortName.begin());
    std::copy(extension.begin(), extension.end(), entry.shortName.begin() + kBaseLength);
    if (!taken(entry.shortName)) {
      return entry;
    }
  }
}

uint8_t Checksum(const ShortName& shortName) {
  uint8_t sum = 0;
  for (const uint8_t byte : shortName) {
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + byte);
  }
  return sum;
}

std::vector<DirectoryEntry> LongNameEntries(const std::u16string& name, uint8_t checksum) {
  const std::size_t count = (name.size() + kUnitsPerEntry - 1) / kUnitsPerEntry;
  std::vector<DirectoryEntry> entries;
  for (std::size_t index = count; index >= 1; --index) {
    DirectoryEntry entry{};
    entry[0] = static_cast<uint8_t>(index | (index == count ? kLastLongNameEntry : 0));
    entry[11] = kLongNameAttribute;
    entry[13] = checksum;
    for (uint32_t k = 0; k < kUnitsPerEntry; ++k) {
      const std::size_t at = (index - 1) * kUnitsPerEntry + k;
      const uint16_t unit = at < name.size() ? name[at] : at == name.size() ? 0x0000 : 0xFFFF;
      le::Put16(entry.data() + kUnitOffsets[k], unit);
    }
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace fat_names
