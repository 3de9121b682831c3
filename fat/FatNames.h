#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The names of a FAT folder's entries as Windows writes them: the long name (UTF-16, up to 255
// units) in long-name entries before the entry, and the entry's 8.3 short name, with the case
// bits that let an all-lower-case base or extension go without long-name entries.
namespace fat_names {

using ShortName = std::array<uint8_t, 11>;
using DirectoryEntry = std::array<uint8_t, 32>;

// The case bits of an entry (byte 12): the base, the extension shown in lower case.
constexpr uint8_t kLowerBase = 0x08;
constexpr uint8_t kLowerExtension = 0x10;
constexpr uint32_t kMostLongNameUnits = 255;

// Why `name` (UTF-8, one part of a path) can be no FAT name, as a phrase ("cannot hold '*'");
// none when it can be one.
std::optional<std::string> Refusal(const std::string& name);

// The UTF-16 units of a name Refusal accepts.
std::u16string Utf16(const std::string& name);

// The key two names of one folder are the same by: FAT compares names without case.
std::u16string CompareKey(const std::string& name);

// A name an entry holds: its short name and case bits, and whether long-name entries must
// hold the name as given.
struct EntryName {
  ShortName shortName{};
  uint8_t caseBits = 0;
  bool longName = false;
};

// The name as it stands, when it is a short name: at most 8 characters, a dot and at most 3,
// of the characters short names hold. Upper case needs nothing more; a base or extension all
// in lower case is kept by its case bit; one of mixed case needs the long name as well.
std::optional<EntryName> AsShortName(const std::string& name);

// The short name Windows makes for a name that is not one: in upper case, without spaces and
// dots but the last, characters a short name cannot hold made '_', the base cut to fit a
// numeric tail "~N" (N from 1 up, the first that `taken` does not refuse), the extension to 3.
EntryName Generated(const std::string& name, const std::function<bool(const ShortName&)>& taken);

// The checksum of a short name the long-name entries carry.
uint8_t Checksum(const ShortName& shortName);

// The long-name entries of `name`, in the order they precede its entry (the last part first).
std::vector<DirectoryEntry> LongNameEntries(const std::u16string& name, uint8_t checksum);

}  // namespace fat_names
