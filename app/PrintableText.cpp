/*
 * Replaces each ASCII control byte with '?', keeping the text's length.
 */
#include "PrintableText.h"

std::string Printable(std::string text) {
  for (char& c : text) {
    // Where char is signed, a UTF-8 byte would otherwise be negative and count as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      c = '?';
    }
  }
  return text;
}
