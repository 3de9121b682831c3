/*
 * Joins the formatted vendor and product texts, and the capacity text when the block count is
 * known, into one string.
 */
#include "IdentityLines.h"

#include <cstdio>

#include "ToolTexts.h"

namespace {

template <typename... Values>
std::string Formatted(const char* format, Values... values) {
  // Text beyond 511 characters is cut, as snprintf keeps one place for the ending null.
  char line[512];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

}  // namespace

std::string FormatDeviceIdentity(const KtDeviceIdentity& identity) {
  std::string text = Formatted(tooltext::kIdentityVendor, identity.vendor.c_str()) +
                     Formatted(tooltext::kIdentityProduct, identity.product.c_str());
  if (identity.blockCount) {
    // For example, 1000 blocks of 512 bytes show 512000 bytes.
    text += Formatted(tooltext::kIdentityCapacity, *identity.blockCount * identity.blockLength,
                      *identity.blockCount, identity.blockLength);
  }
  return text;
}
