/*
 * Builds the part of an error line that says what is wrong, starting with the format's name from
 * input_format::Name. KtInputError puts the file's name and a colon in front, so neither appears
 * here.
 */
#include "KtInputTexts.h"

namespace input_text {

std::string Corrupt(KtInputFormat format) {
  return std::string(input_format::Name(format)) + " data is corrupt";
}

std::string Truncated(KtInputFormat format) {
  return std::string(input_format::Name(format)) + " data is truncated";
}

std::string NeedsMoreMemory(KtInputFormat format) {
  return std::string(input_format::Name(format)) +
         " data needs more memory than the 512 MiB allowed";
}

std::string TooLargeForFirmware(KtInputFormat format, uint64_t bytes) {
  return std::string(input_format::Name(format)) + " data unpacks to " + std::to_string(bytes) +
         " bytes, more than a firmware file can be (under 2 GiB)";
}

}  // namespace input_text
