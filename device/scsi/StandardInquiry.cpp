/*
 * Reads and writes inquiry fields at fixed offsets in a buffer the caller owns, with no length
 * checks here. ReadText and WriteText share the TextField bounds, so a name written by
 * WriteStandard reads back without its padding.
 */
#include "StandardInquiry.h"

namespace scsi::inquiry {

uint8_t PeripheralQualifier(const uint8_t* data) {
  // The top three bits move down: 0x7F gives 3, the value of kQualifierNoUnit.
  return static_cast<uint8_t>(data[kPeripheralOffset] >> 5);
}

std::string ReadText(const uint8_t* data, TextField field) {
  std::string text;
  for (size_t i = 0; i < field.length; ++i) {
    const uint8_t c = data[field.offset + i];
    text += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : (c == 0 ? ' ' : '?');
  }
  // Trimming follows the replacement, so NUL padding goes as well; a field of nothing but blanks
  // gives an empty string.
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) {
    return {};
  }
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

void WriteText(uint8_t* data, TextField field, const std::string& text) {
  for (size_t i = 0; i < field.length; ++i) {
    data[field.offset + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
  }
}

void WriteStandard(uint8_t* data, const std::string& vendor, const std::string& product,
                   const std::string& revision) {
  data[kPeripheralOffset] = 0;
  data[kVersionOffset] = kSpc2Version;
  data[kResponseFormatOffset] = kResponseFormat;
  // This byte counts what follows it: 36 - 4 - 1 = 31.
  data[kAdditionalLengthOffset] =
      static_cast<uint8_t>(kStandardLength - kAdditionalLengthOffset - 1);
  WriteText(data, kVendor, vendor);
  WriteText(data, kProduct, product);
  WriteText(data, kRevision, revision);
}

}  // namespace scsi::inquiry
