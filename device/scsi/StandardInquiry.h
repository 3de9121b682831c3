#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Standard inquiry data, the reply to INQUIRY with EVPD 0: where its fields lie, and how they
// are read and written. Byte 0 carries the peripheral qualifier in its top three bits and the
// device type in the other five; vendor, product and revision are ASCII, space-padded to 8, 16
// and 4 bytes at 8, 16 and 32. The standard part is the first 36 bytes; the caller's buffer
// holds at least that many.
namespace scsi::inquiry {

struct TextField {
  size_t offset;
  size_t length;
};

constexpr size_t kPeripheralOffset = 0;
constexpr size_t kVersionOffset = 2;
constexpr size_t kResponseFormatOffset = 3;
constexpr size_t kAdditionalLengthOffset = 4;
constexpr TextField kVendor{8, 8};
constexpr TextField kProduct{16, 16};
constexpr TextField kRevision{32, 4};
constexpr size_t kStandardLength = 36;

// The qualifier of a device that can have no unit behind it.
constexpr uint8_t kQualifierNoUnit = 3;
// What a disk of today's command set says of itself: version SPC-2, response format 2.
constexpr uint8_t kSpc2Version = 4;
constexpr uint8_t kResponseFormat = 2;

uint8_t PeripheralQualifier(const uint8_t* data);

// A text field as a user is shown it: without leading and trailing spaces, a NUL byte taken as
// a space and any other byte outside printable ASCII shown as '?'.
std::string ReadText(const uint8_t* data, TextField field);

// Puts `text` into the field, cut at the field's length and padded with spaces.
void WriteText(uint8_t* data, TextField field, const std::string& text);

// The standard part of a direct-access device with its unit present (qualifier and type 0),
// SPC-2, response format 2, the additional length of the standard part, and the three names.
// The reserved and flag bytes are left as they are.
void WriteStandard(uint8_t* data, const std::string& vendor, const std::string& product,
                   const std::string& revision);

}  // namespace scsi::inquiry
