/*
 * Composes the text afresh on each what() call into a mutable member, so a returned pointer holds
 * only until the next call.
 */
#include "kt_error.h"

#include <cstdio>

#include "KtErrorCodes.h"

kt_error::kt_error(int32_t code) : std::runtime_error("error"), code_(code) {}

kt_error::~kt_error() = default;

const char* kt_error::what() const noexcept {
  char number[32];
  std::snprintf(number, sizeof number, "%d ", code_);
  try {
    text_ = number;
    if (const char* message = kt::ErrorMessage(code_)) {
      text_ += message;
    }
  } catch (...) {
    return "error";
  }
  return text_.c_str();
}
