/*
 * Builds each line from the format's name and a fixed phrase; KtInputError puts the file's name in
 * front.
 */
#include "KtInputTexts.h"

namespace input_text {

std::string Corrupt(KtInputFormat format) {
  return std::string(input_format::Name(format)) + " data is corrupt";
}

std::string Truncated(KtInputFormat format) {
  return std::string(input_format::Name(format)) + " data is truncated";
}

// The figure is plain text here and must be changed together with kDecoderMemoryLimit.
std::string NeedsMoreMemory(KtInputFormat format) {
  return std::string(input_format::Name(format)) +
         " data needs more memory than the 512 MiB allowed";
}

std::string NotSupported(KtInputFormat format) {
  return std::string(input_format::Name(format)) +
         " input is not supported by this build; decompress it first";
}

}  // namespace input_text
